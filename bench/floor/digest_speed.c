/* The cost of the undo record's digest alone: XXH3-128, as zuz-install
   takes it from the library's header, over SIZE MiB (default 256) in
   blocks of 64 KiB, as the record hands them over. Prints the nanoseconds
   a byte, and the digest so that the work cannot be left out.

   usage: digest_speed [SIZE_MIB] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

int main(int argc, char **argv)
{
    const size_t block = 64 * 1024;
    const size_t size = (argc > 1 ? (size_t)atol(argv[1]) : 256) * 1024 * 1024;
    unsigned char *data = malloc(block);
    if (!data)
        return 1;
    for (size_t i = 0; i < block; i++)
        data[i] = (unsigned char)(i * 131 + (i >> 8));
    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    XXH3_128bits_reset(&state);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (size_t done = 0; done < size; done += block) {
        data[0] = (unsigned char)done;
        XXH3_128bits_update(&state, data, block);
    }
    const XXH128_hash_t hash = XXH3_128bits_digest(&state);
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    printf("%.4f ns/byte %016llx%016llx\n", seconds * 1e9 / (double)size, (unsigned long long)hash.high64,
           (unsigned long long)hash.low64);
    free(data);
    return 0;
}
