/* A host written in C11: loads the library at DRELM_PLUGIN, lists its functions, and calls
 * a few of them, printing each result as "name: INT n" or "name: FAILURE". */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <drelm/tarvel.h>

/* ISO C has no conversion between object and function pointers; dlsym's result is copied. */
static void resolve(void* library, const char* symbol, void* entry, size_t size) {
    void* address = dlsym(library, symbol);
    memcpy(entry, &address, size);
}

static void (*lib_init)(void);
static const char** (*get_functions)(void);
static void* (*get_function)(const char*);
static void (*lib_cleanup)(void);

static void call(const char* name, TarvelValue* args, int count) {
    void* address = get_function(name);
    TarvelScriptFunction function;
    memcpy(&function, &address, sizeof function);
    const TarvelValue result = function(args, count);
    if (result.type == TARVEL_FAILURE) {
        printf("%s: FAILURE\n", name);
    } else {
        printf("%s: INT %d\n", name, (int)result.data.int_val);
    }
    fflush(stdout);
}

static TarvelValue integer(int32_t n) {
    TarvelValue value = {TARVEL_INT, {.int_val = n}};
    return value;
}

static TarvelValue text(const char* s) {
    TarvelValue value = {TARVEL_STRING, {.string_val = s}};
    return value;
}

int main(void) {
    void* library = dlopen(DRELM_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    resolve(library, "tarvel_lib_init", &lib_init, sizeof lib_init);
    resolve(library, "tarvel_get_functions", &get_functions, sizeof get_functions);
    resolve(library, "tarvel_get_function", &get_function, sizeof get_function);
    resolve(library, "tarvel_lib_cleanup", &lib_cleanup, sizeof lib_cleanup);
    lib_init();
    for (const char** name = get_functions(); *name != NULL; ++name) {
        printf("%s\n", *name);
    }
    TarvelValue open[] = {text("C host"), integer(64), integer(48)};
    call("initSDL", open, 3);
    TarvelValue width[] = {integer(0)};
    call("getWindowSize", width, 1);
    TarvelValue not_a_time[] = {text("soon")};
    call("delay", not_a_time, 1);
    call("cleanup", NULL, 0);
    lib_cleanup();
    dlclose(library);
    return 0;
}
