/*
 * Checks the information file of a DVD title set and its backup copy. KvCheckDvdTitleSetFiles
 * builds the two names, FindDvdFile looks for each of them, and CheckFile loads what was found
 * into memory for KvCheckIfo. The first faulty copy ends the check with a reason; one good copy is
 * enough when the other is absent.
 */
#include "DvdFolderCheck.h"

#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "IfoCheck.h"

/* The path of `name` in `folder`, matched without case as libdvdread matches it; 0 when the
 * folder holds no such file. */
static int FindInFolder(const char *folder, const char *name, char *path, size_t capacity)
{
    DIR *dir = opendir(folder);
    if (!dir)
        return 0;
    int found = 0;
    /* found is tested before the next readdir, so the first match that fits ends the loop. A path
       too long for the buffer leaves found at 0 and the search goes on. */
    for (struct dirent *entry; !found && (entry = readdir(dir));) {
        if (strcasecmp(entry->d_name, name) == 0)
            found = snprintf(path, capacity, "%s/%s", folder, entry->d_name) < (int)capacity;
    }
    closedir(dir);
    return found;
}

static int FindDvdFile(const char *root, const char *name, char *path, size_t capacity)
{
    /* The empty entry comes first, so root may also be the folder that holds the files itself. Two
       spellings are listed because folder names, unlike file names, are opened exactly as written. */
    static const char *const kFolders[] = {"", "/VIDEO_TS", "/video_ts"};
    for (size_t i = 0; i < sizeof kFolders / sizeof kFolders[0]; ++i) {
        char folder[4096];
        if (snprintf(folder, sizeof folder, "%s%s", root, kFolders[i]) < (int)sizeof folder &&
            FindInFolder(folder, name, path, capacity))
            return 1;
    }
    return 0;
}

/* NULL when the file may be read; else the fault. */
static const char *CheckFile(const char *path, KvIfoKind kind)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return "it cannot be read";
    const char *fault = NULL;
    uint8_t *data = NULL;
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        size = ftell(f);
    /* Each test runs only if those before it passed, so the size limit holds before any memory is
       asked for. An empty file asks for 1 byte, since malloc(0) may return NULL and would look
       like a lack of memory. */
    if (size < 0 || fseek(f, 0, SEEK_SET) != 0)
        fault = "it cannot be read";
    else if (size > KV_DVD_MAX_IFO_BYTES)
        fault = "it is larger than any such file";
    else if (!(data = (uint8_t *)malloc(size ? (size_t)size : 1)))
        fault = "there is no memory to read it";
    else if (fread(data, 1, (size_t)size, f) != (size_t)size)
        fault = "it cannot be read";
    else
        fault = KvCheckIfo(data, (size_t)size, kind);
    free(data);
    fclose(f);
    return fault;
}

int KvCheckDvdTitleSetFiles(const char *folder, unsigned titleSet, char *reason, size_t capacity)
{
    char name[16], path[4200];
    int present = 0;
    /* The names have two digits for the set. The longest, such as VTS_99_0.IFO, takes 12
       characters and fits in name. */
    if (titleSet > 99) {
        snprintf(reason, capacity, "Title set %u does not exist on a DVD", titleSet);
        return KV_DVD_FILES_DAMAGED;
    }
    /* Set 5 gives VTS_05_0.IFO and then VTS_05_0.BUP; set 0 stands for the video manager and gives
       the VIDEO_TS names. */
    for (int backup = 0; backup < 2; ++backup) {
        if (titleSet == 0)
            snprintf(name, sizeof name, "VIDEO_TS.%s", backup ? "BUP" : "IFO");
        else
            snprintf(name, sizeof name, "VTS_%02u_0.%s", titleSet, backup ? "BUP" : "IFO");
        if (!FindDvdFile(folder, name, path, sizeof path))
            continue;
        ++present;
        const char *fault = CheckFile(path, titleSet == 0 ? KV_IFO_VIDEO_MANAGER : KV_IFO_TITLE_SET);
        if (fault) {
            snprintf(reason, capacity, "%s is damaged: %s", name, fault);
            return KV_DVD_FILES_DAMAGED;
        }
    }
    /* Reached only when no copy was faulty. If at least one was found, the result is 0 and reason
       is left unwritten. */
    if (!present) {
        if (titleSet == 0)
            snprintf(reason, capacity, "VIDEO_TS.IFO is missing");
        else
            snprintf(reason, capacity, "VTS_%02u_0.IFO is missing", titleSet);
        return KV_DVD_FILES_MISSING;
    }
    return 0;
}
