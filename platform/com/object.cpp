/*
 * Answers OleRun from the pointer alone, without calling the object.
 */
#include "platform/com/object.h"

HRESULT OleRun(IUnknown* unknown) { return unknown ? S_OK : E_INVALIDARG; }
