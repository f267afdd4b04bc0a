/* The least a program can do to make the installer's change to two
 * start-up files: plain C doing the same file work on the same rules.
 *
 *   rewrite ZUZ_PATH DRIVER CONFIG.SYS AUTOEXEC.BAT [OLD_DRIVER...]
 *
 * Each file is read whole (fstat, one read), its new text is written to a
 * file beside it that is synced and renamed over it, and the folder is
 * synced. A carriage return, a line feed, or the two together end a line.
 * AUTOEXEC.BAT gets SET RIZAVOD=ZUZ_PATH first and loses every other line
 * that sets the variable; in CONFIG.SYS the last DEVICE line that loads
 * ZOZUZE.SYS becomes the driver pair, and so does the line before it when
 * it loads DRIVER.SYS or an OLD_DRIVER.SYS (the installer knows every
 * driver of its catalogue); without a ZOZUZE.SYS line the pair goes at the
 * end. Lines that stay are written straight from the bytes read. Exit
 * status 0 when both files are changed. */
#include <ctype.h>
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

struct text {
    char *bytes;
    size_t size;
};

static int read_whole(const char *path, struct text *text)
{
    struct stat status;
    int fd = open(path, O_RDONLY);
    if (fd < 0 || fstat(fd, &status) != 0)
        return -1;
    text->size = (size_t)status.st_size;
    text->bytes = malloc(text->size + 1);
    size_t done = 0;
    while (text->bytes && done < text->size) {
        ssize_t count = read(fd, text->bytes + done, text->size - done);
        if (count <= 0)
            break;
        done += (size_t)count;
    }
    close(fd);
    if (!text->bytes || done != text->size)
        return -1;
    /* DOS ends a text file at a byte 0x1A. */
    const char *mark = memchr(text->bytes, 0x1a, text->size);
    if (mark)
        text->size = (size_t)(mark - text->bytes);
    return 0;
}

/* Just after the line end of the line at `p`, or `end`. */
static const char *line_end(const char *p, const char *end)
{
    const char *feed = memchr(p, '\n', (size_t)(end - p));
    const char *stop = feed ? feed : end;
    const char *ret = memchr(p, '\r', (size_t)(stop - p));
    if (ret)
        return ret + 1 < end && ret[1] == '\n' ? ret + 2 : ret + 1;
    return feed ? feed + 1 : end;
}

static const char *skip_blanks(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    return p;
}

static int word_at(const char *p, const char *end, const char *word)
{
    size_t length = strlen(word);
    if ((size_t)(end - p) < length)
        return 0;
    for (size_t i = 0; i < length; ++i)
        if (toupper((unsigned char)p[i]) != word[i])
            return 0;
    return 1;
}

static int sets_rizavod(const char *p, const char *end)
{
    p = skip_blanks(p, end);
    if (p < end && *p == '@')
        p = skip_blanks(p + 1, end);
    if (!word_at(p, end, "SET"))
        return 0;
    const char *name = skip_blanks(p + 3, end);
    if (name == p + 3 || !word_at(name, end, "RIZAVOD"))
        return 0;
    p = skip_blanks(name + 7, end);
    return p < end && *p == '=';
}

/* The file name a DEVICE line loads; NULL for any other line. */
static const char *device_file(const char *p, const char *end, size_t *length)
{
    p = skip_blanks(p, end);
    if (!word_at(p, end, "DEVICE"))
        return NULL;
    p = skip_blanks(p + 6, end);
    if (p >= end || *p != '=')
        return NULL;
    p = skip_blanks(p + 1, end);
    const char *name = p;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
        ++p;
    }
    *length = (size_t)(p - name);
    return name;
}

/* Whether a DEVICE line loads `driver` (upper case, without .SYS). */
static int loads(const char *p, const char *end, const char *driver)
{
    size_t length = 0;
    const char *name = device_file(p, end, &length);
    size_t driver_length = strlen(driver);
    return name && length == driver_length + 4 && word_at(name, name + length, driver) &&
           word_at(name + driver_length, name + length, ".SYS");
}

struct output {
    int fd;
    int failed;
};

static void put(struct output *out, const char *bytes, size_t size)
{
    while (!out->failed && size > 0) {
        ssize_t count = write(out->fd, bytes, size);
        if (count <= 0) {
            out->failed = 1;
            return;
        }
        bytes += count;
        size -= (size_t)count;
    }
}

static void put_string(struct output *out, const char *text) { put(out, text, strlen(text)); }

static int replace(const char *path, void (*write_text)(struct output *, const struct text *, const char **),
                   const char **arguments)
{
    struct text text;
    if (read_whole(path, &text) != 0)
        return -1;
    char temporary[4096];
    snprintf(temporary, sizeof temporary, "%s.new", path);
    struct output out = {open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644), 0};
    if (out.fd < 0)
        return -1;
    write_text(&out, &text, arguments);
    free(text.bytes);
    if (out.failed || fsync(out.fd) != 0 || close(out.fd) != 0 || rename(temporary, path) != 0)
        return -1;
    char folder_path[4096];
    snprintf(folder_path, sizeof folder_path, "%s", path);
    int folder = open(dirname(folder_path), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return 0;
}

/* arguments: the ZUZ path. */
static void write_autoexec(struct output *out, const struct text *text, const char **arguments)
{
    put_string(out, "SET RIZAVOD=");
    put_string(out, arguments[0]);
    put_string(out, "\r\n");
    const char *end = text->bytes + text->size;
    const char *run = text->bytes;
    for (const char *line = run; line < end;) {
        const char *next = line_end(line, end);
        if (sets_rizavod(line, next)) {
            put(out, run, (size_t)(line - run));
            run = next;
        }
        line = next;
    }
    put(out, run, (size_t)(end - run));
}

/* arguments: the ZUZ path, the driver's name, the old drivers' names, NULL. */
static void write_config(struct output *out, const struct text *text, const char **arguments)
{
    const char *end = text->bytes + text->size;
    const char *base = NULL;
    const char *before_base = NULL;
    const char *after_base = NULL;
    const char *before = NULL;
    const char *line = text->bytes;
    while (line < end) {
        const char *next = line_end(line, end);
        if (loads(line, next, "ZOZUZE")) {
            base = line;
            before_base = before;
            after_base = next;
        }
        before = line;
        line = next;
    }
    const char *first = base;
    for (const char **driver = arguments + 1; base && before_base && *driver; ++driver)
        if (loads(before_base, base, *driver))
            first = before_base;
    const char *rest = after_base ? after_base : end;
    if (!base) {
        put(out, text->bytes, text->size);
        if (text->size > 0 && end[-1] != '\r' && end[-1] != '\n')
            put_string(out, "\r\n");
    } else {
        put(out, text->bytes, (size_t)(first - text->bytes));
    }
    put_string(out, "DEVICE=");
    put_string(out, arguments[0]);
    put_string(out, "\\");
    put_string(out, arguments[1]);
    put_string(out, ".SYS\r\nDEVICE=");
    put_string(out, arguments[0]);
    put_string(out, "\\ZOZUZE.SYS /T\r\n");
    put(out, rest, (size_t)(end - rest));
}

int main(int argc, char **argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: rewrite ZUZ_PATH DRIVER CONFIG.SYS AUTOEXEC.BAT [OLD_DRIVER...]\n");
        return 2;
    }
    /* The ZUZ path, then every driver's name. */
    const char **arguments = calloc((size_t)argc, sizeof *arguments);
    if (!arguments)
        return 1;
    arguments[0] = argv[1];
    arguments[1] = argv[2];
    for (int i = 5; i < argc; ++i)
        arguments[i - 3] = argv[i];
    int failed = replace(argv[3], write_config, arguments) != 0 || replace(argv[4], write_autoexec, arguments) != 0;
    if (failed)
        perror("rewrite");
    free(arguments);
    return failed;
}
