// The fourteen script functions, each with the TarvelScriptFunction signature.
#pragma once

#include "drelm/tarvel.h"

TarvelValue initSDL(TarvelValue* args, int arg_count);
// tarvel_lib_cleanup passes null and a count of 0, so this must not read args.
TarvelValue cleanup(TarvelValue* args, int arg_count);
TarvelValue delay(TarvelValue* args, int arg_count);

TarvelValue pollEvent(TarvelValue* args, int arg_count);
// Reads the event that pollEvent last stored, so ask before another poll replaces it; -1 when that
// was no key event.
TarvelValue getLastKey(TarvelValue* args, int arg_count);
// Selector 0 gives the horizontal value and 1 the vertical, as in getWindowSize; other integers
// give -1.
TarvelValue getMousePos(TarvelValue* args, int arg_count);
TarvelValue getWindowSize(TarvelValue* args, int arg_count);

TarvelValue clearRenderer(TarvelValue* args, int arg_count);
TarvelValue renderFrame(TarvelValue* args, int arg_count);
TarvelValue setPixel(TarvelValue* args, int arg_count);
TarvelValue drawLine(TarvelValue* args, int arg_count);
TarvelValue drawRect(TarvelValue* args, int arg_count);
TarvelValue drawRectOutline(TarvelValue* args, int arg_count);
TarvelValue drawCircle(TarvelValue* args, int arg_count);
