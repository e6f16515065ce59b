// Gathering a schema's text: the file next to the database, or every file
// of that name in the schema directories, with the attribute files of the
// extension directories before it and their relation files after it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "p_host.h"
#include "schema/p_schema.h"

namespace {

void free_text_entry(void *p) { std::free(p); }

// The whole file at path, or 0 (registered) when it cannot be read.
char *read_whole(const char *path, size_t *size) {
    char *text = nullptr;
    if (mapfile(path, &text, size) != 0) {
        elog_log(1, "failed to mmap %s", path);
        return nullptr;
    }
    return text;
}

// Every piece ends in a newline, so that a last line without one (a
// comment, say) cannot run into the next file.
void append_piece(void **builder, char *text, size_t size) {
    pushstrn(builder, text, static_cast<long>(size));
    if (size > 0 && text[size - 1] != '\n') pushstrc(builder, '\n');
    unmapfile(text, size);
}

// Moves what builder holds to the end of *all.
void append_built(void **all, void **builder) {
    if (!*builder) return;
    char *t = popstr(builder, 1);
    pushstr(all, t);
    std::free(t);
}

}  // namespace

extern "C" {

void add_extensions(char *ext, void **ext_attributes, void **ext_relations) {
    Tbl *files = dirfiles(ext, 1);
    for (long i = 0; i < maxtbl(files); i++) {
        std::string path = std::string(ext) + "/" + static_cast<char *>(gettbl(files, i));
        size_t size = 0;
        char *text = read_whole(path.c_str(), &size);
        if (!text) continue;
        append_piece(std::strstr(text, "Relation") ? ext_relations : ext_attributes, text, size);
    }
    freetbl(files, free_text_entry);
}

char *read_schema(char *databasename, char *schema_name) {
    char dir[LG_PATH_MAX];
    dirbase(databasename, dir, nullptr);
    std::string local = std::string(dir) + "/" + schema_name;
    size_t size = 0;
    if (is_present(local.c_str())) {
        char *text = read_whole(local.c_str(), &size);
        if (!text) return nullptr;
        void *b = nullptr;
        append_piece(&b, text, size);
        return popstr(&b, 1);
    }

    void *schema_text = nullptr;
    Tbl *files = datasearch("SCHEMA_DIR", "schemas", schema_name, 1);
    for (long i = 0; i < maxtbl(files); i++) {
        char *text = read_whole(static_cast<char *>(gettbl(files, i)), &size);
        if (text) append_piece(&schema_text, text, size);
    }
    freetbl(files, free_text_entry);

    void *attributes = nullptr;
    void *relations = nullptr;
    std::string ext_name = std::string(schema_name) + ".ext";
    Tbl *exts = datasearch("SCHEMA_DIR", "schemas", ext_name.c_str(), 3);
    for (long i = 0; i < maxtbl(exts); i++)
        add_extensions(static_cast<char *>(gettbl(exts, i)), &attributes, &relations);
    freetbl(exts, free_text_entry);

    if (!schema_text && !attributes && !relations) return nullptr;
    void *all = nullptr;
    append_built(&all, &attributes);
    append_built(&all, &schema_text);
    append_built(&all, &relations);
    return popstr(&all, 1);
}

}  // extern "C"
