/* A host written in C11: prints the version of the header it was built with, loads the
 * library at DRELM_PLUGIN, lists its functions, and makes a frame's calls and a few more,
 * printing each result as "name: INT n" or "name: FAILURE". */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <drelm/tarvel.h>

/* ISO C has no conversion between object and function pointers; dlsym's result is copied
 * into the entry point's own type. */
static void resolve(void* library, const char* symbol, void* entry, size_t size) {
    void* address = dlsym(library, symbol);
    memcpy(entry, &address, size);
}

static TarvelLibInitFunction lib_init;
static TarvelGetFunctionsFunction get_functions;
static TarvelGetFunctionFunction get_function;
static TarvelLibCleanupFunction lib_cleanup;

static void call(const char* name, TarvelValue* args, int count) {
    void* address = get_function(name);
    TarvelScriptFunction function;
    memcpy(&function, &address, sizeof function);
    const TarvelValue result = function(args, count);
    /* The kind first: the failure result's int_val is 0 too. */
    if (result.type == TARVEL_INT) {
        printf("%s: INT %d\n", name, (int)result.data.int_val);
    } else {
        printf("%s: FAILURE\n", name);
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
    printf("drelm %s (%d.%d.%d)\n", DRELM_VERSION_STRING, DRELM_VERSION_MAJOR, DRELM_VERSION_MINOR,
           DRELM_VERSION_PATCH);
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
    TarvelValue sky[] = {integer(20), integer(30), integer(60)};
    call("clearRenderer", sky, 3);
    TarvelValue moon[] = {integer(32), integer(24), integer(10), integer(255), integer(200), integer(0)};
    call("drawCircle", moon, 6);
    call("renderFrame", NULL, 0);
    TarvelValue width[] = {integer(0)};
    call("getWindowSize", width, 1);
    TarvelValue not_a_time[] = {text("soon")};
    call("delay", not_a_time, 1);
    call("cleanup", NULL, 0);
    lib_cleanup();
    dlclose(library);
    return 0;
}
