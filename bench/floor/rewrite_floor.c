/* The start-up file rewrite in plain C, as a C programmer would write it:
   each file read whole, each line found with memchr and looked at once,
   the new text written to a temporary file that is synced and renamed over
   the old one. AUTOEXEC.BAT loses its SET RIZAVOD lines and gets the new
   one first; in CONFIG.SYS the last DEVICE line of ZOZUZE.SYS (with a line
   just before it that loads one of the DRIVER_FILEs) becomes the new pair,
   or, where there is none, the pair goes at its end (after a line end, if
   its last line has none). Lines end in a line feed, as in the benchmark's
   files.

   With --keep, each file's old bytes are first appended to KEEP_FILE and
   synced, as a program that keeps a way back would at the least.

   usage: rewrite_floor [--keep KEEP_FILE] FOLDER ZUZ_PATH DRIVER [DRIVER_FILE...] */
#include <ctype.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

static char *read_file(const char *path, size_t *size)
{
    FILE *in = fopen(path, "rb");
    if (!in)
        return NULL;
    size_t capacity = 1 << 16, used = 0;
    char *text = malloc(capacity);
    size_t got;
    while (text && (got = fread(text + used, 1, capacity - used, in)) > 0) {
        used += got;
        if (used == capacity)
            text = realloc(text, capacity *= 2);
    }
    fclose(in);
    *size = used;
    return text;
}

static const char *line_end(const char *p, const char *end)
{
    const char *feed = memchr(p, '\n', (size_t)(end - p));
    return feed ? feed + 1 : end;
}

static const char *blanks(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '\t'))
        p++;
    return p;
}

static int word(const char *p, const char *end, const char *upper, size_t n)
{
    return (size_t)(end - p) >= n && toupper((unsigned char)*p) == upper[0] && strncasecmp(p, upper, n) == 0;
}

static int sets_rizavod(const char *p, const char *end)
{
    p = blanks(p, end);
    if (p < end && *p == '@')
        p = blanks(p + 1, end);
    if (!word(p, end, "SET", 3))
        return 0;
    const char *after = p + 3;
    p = blanks(after, end);
    if (p == after || !word(p, end, "RIZAVOD", 7))
        return 0;
    p = blanks(p + 7, end);
    return p < end && *p == '=';
}

/* The file name a DEVICE line loads, or NULL. */
static const char *device_file(const char *p, const char *end, size_t *length)
{
    p = blanks(p, end);
    if (!word(p, end, "DEVICE", 6))
        return NULL;
    p = blanks(p + 6, end);
    if (p == end || *p != '=')
        return NULL;
    p = blanks(p + 1, end);
    const char *stop = p, *name = p;
    while (stop < end && *stop != ' ' && *stop != '\t' && *stop != '\r' && *stop != '\n') {
        if (*stop == '\\' || *stop == '/' || *stop == ':')
            name = stop + 1;
        stop++;
    }
    *length = (size_t)(stop - name);
    return name;
}

static int keep_fd = -1;

/* Appends a file's old bytes to the keep file, synced. */
static int keep(const char *text, size_t size)
{
    if (keep_fd < 0)
        return 0;
    for (size_t done = 0; done < size;) {
        ssize_t count = write(keep_fd, text + done, size - done);
        if (count <= 0)
            return -1;
        done += (size_t)count;
    }
    return fsync(keep_fd);
}

static int replace(const char *folder, const char *name, const char *parts[], const size_t sizes[], int count)
{
    char temporary[4096], target[4096];
    snprintf(temporary, sizeof temporary, "%s/ROREVUVA.TMP", folder);
    snprintf(target, sizeof target, "%s/%s", folder, name);
    FILE *out = fopen(temporary, "wb");
    if (!out)
        return -1;
    for (int i = 0; i < count; i++)
        fwrite(parts[i], 1, sizes[i], out);
    if (fflush(out) != 0 || fsync(fileno(out)) != 0 || fclose(out) != 0)
        return -1;
    return rename(temporary, target);
}

int main(int argc, char **argv)
{
    if (argc > 2 && strcmp(argv[1], "--keep") == 0) {
        keep_fd = open(argv[2], O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (keep_fd < 0)
            return 1;
        argv += 2;
        argc -= 2;
    }
    if (argc < 4)
        return 2;
    const char *folder = argv[1], *zuz = argv[2], *driver = argv[3];
    char path[4096], rizavod[4096], pair[8192];
    size_t size;

    snprintf(path, sizeof path, "%s/AUTOEXEC.BAT", folder);
    char *text = read_file(path, &size);
    if (!text || keep(text, size) != 0)
        return 1;
    char *kept = malloc(size + 1);
    size_t kept_size = 0;
    for (const char *p = text, *end = text + size; p < end;) {
        const char *next = line_end(p, end);
        if (!sets_rizavod(p, next)) {
            memcpy(kept + kept_size, p, (size_t)(next - p));
            kept_size += (size_t)(next - p);
        }
        p = next;
    }
    snprintf(rizavod, sizeof rizavod, "SET RIZAVOD=%s\r\n", zuz);
    const char *autoexec[] = {rizavod, kept};
    const size_t autoexec_sizes[] = {strlen(rizavod), kept_size};
    if (replace(folder, "AUTOEXEC.BAT", autoexec, autoexec_sizes, 2) != 0)
        return 1;
    free(kept);
    free(text);

    snprintf(path, sizeof path, "%s/CONFIG.SYS", folder);
    text = read_file(path, &size);
    if (!text || keep(text, size) != 0)
        return 1;
    const char *end = text + size, *base = NULL, *base_end = NULL, *before = NULL, *previous = NULL;
    for (const char *p = text; p < end;) {
        const char *next = line_end(p, end);
        size_t length;
        const char *file = device_file(p, next, &length);
        if (file && length == 10 && strncasecmp(file, "ZOZUZE.SYS", 10) == 0) {
            base = p;
            base_end = next;
            before = previous;
        }
        previous = p;
        p = next;
    }
    snprintf(pair, sizeof pair, "DEVICE=%s\\%s.SYS\r\nDEVICE=%s\\ZOZUZE.SYS /T\r\n", zuz, driver, zuz);
    if (!base) {
        const int ended = size == 0 || text[size - 1] == '\n';
        const char *config[] = {text, "\r\n", pair};
        const size_t config_sizes[] = {size, ended ? 0 : 2, strlen(pair)};
        return replace(folder, "CONFIG.SYS", config, config_sizes, 3) != 0;
    }
    const char *first = base;
    const char *file = before ? device_file(before, base, &size) : NULL;
    for (int i = 4; file && i < argc; i++)
        if (strlen(argv[i]) == size && strncasecmp(file, argv[i], size) == 0)
            first = before;
    const char *config[] = {text, pair, base_end};
    const size_t config_sizes[] = {(size_t)(first - text), strlen(pair), (size_t)(end - base_end)};
    if (replace(folder, "CONFIG.SYS", config, config_sizes, 3) != 0)
        return 1;
    free(text);
    return 0;
}
