// The system message table: the standard texts of the HRESULT and Win32
// codes the system and its layers return. FormatMessage adds the line end.
#include "platform/com/bstr.h"
#include "platform/com/format_message.h"
#include "platform/com/hresult.h"
#include "platform/com/module.h"
#include "platform/win/file_io.h"

namespace {

// Turns a numeric system code into its fixed English text, by way of one constant table that holds
// Win32 codes and COM HRESULTs side by side. A linear search over that table is the base of both
// ways in. One is a callback handed to the file layer during static initialisation, which looks a
// code up exactly as given and returns UTF-8. The other is system_message, which also unwraps an
// HRESULT that carries a Win32 code and searches again with the inner code. The table is constant
// data and nothing here writes to it, so lookups need no lock and no setup call.
struct SystemMessage {
    // Holds either a plain Win32 number or a full HRESULT, so its type has to accept both kinds of
    // constant in a constant expression, or the constexpr table would not build. The two kinds
    // share one number space without clashing here: ERROR_ACCESS_DENIED is 5, while
    // STG_E_ACCESSDENIED is 0x80030005.
    quor::com::MessageId code;
    // Points at a string literal, so it stays valid for as long as the module is loaded and must
    // not be freed or written to. Every entry has a non-null text, which lets a null result mean
    // "not listed". Some texts contain inserts such as %1, and these are kept as they are: nothing
    // in the lookup replaces them. A new entry should have no line end, since FormatMessage adds
    // it.
    const char16_t* text;
};

// HRESULTs of FACILITY_WIN32 (E_ACCESSDENIED, E_HANDLE, E_OUTOFMEMORY,
// E_INVALIDARG...) are not listed: they read as their Win32 code.
constexpr SystemMessage kMessages[] = {
    // Win32
    {ERROR_SUCCESS, u"The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, u"Incorrect function."},
    {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, u"The system cannot open the file."},
    {ERROR_ACCESS_DENIED, u"Access is denied."},
    {ERROR_INVALID_HANDLE, u"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, u"Not enough storage is available to process this command."},
    {ERROR_BAD_FORMAT, u"An attempt was made to load a program with an incorrect format."},
    {ERROR_INVALID_DATA, u"The data is invalid."},
    {ERROR_OUTOFMEMORY, u"Not enough storage is available to complete this operation."},
    {ERROR_WRITE_PROTECT, u"The media is write protected."},
    {ERROR_NOT_READY, u"The device is not ready."},
    {ERROR_BAD_COMMAND, u"The device does not recognize the command."},
    {ERROR_WRITE_FAULT, u"The system cannot write to the specified device."},
    {ERROR_READ_FAULT, u"The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, u"A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, u"The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     u"The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, u"Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, u"The request is not supported."},
    {ERROR_FILE_EXISTS, u"The file exists."},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
    {ERROR_STOPPED_ON_SYMLINK, u"The create operation stopped after reaching a symbolic link."},
    {ERROR_BROKEN_PIPE, u"The pipe has been ended."},
    {ERROR_DISK_FULL, u"There is not enough space on the disk."},
    {ERROR_SEM_TIMEOUT, u"The semaphore timeout period has expired."},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, u"The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, u"The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, u"The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, u"The directory is not empty."},
    {ERROR_BAD_PATHNAME, u"The specified path is invalid."},
    {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists."},
    {ERROR_BAD_EXE_FORMAT, u"%1 is not a valid Win32 application."},
    {ERROR_MORE_DATA, u"More data is available."},
    {WAIT_TIMEOUT_ERROR, u"The wait operation timed out."},
    {ERROR_NO_MORE_ITEMS, u"No more data is available."},
    {ERROR_MR_MID_NOT_FOUND,
     u"The system cannot find message text for message number 0x%1 in the message file for %2."},
    {ERROR_OPERATION_ABORTED,
     u"The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_IO_PENDING, u"Overlapped I/O operation is in progress."},
    {ERROR_NOACCESS, u"Invalid access to memory location."},
    {WSAEADDRINUSE, u"Only one usage of each socket address (protocol/network address/port) is normally permitted."},
    {ERROR_BADDB, u"The configuration registry database is corrupt."},
    {ERROR_BADKEY, u"The configuration registry key is invalid."},
    {ERROR_CANTOPEN, u"The configuration registry key could not be opened."},
    {ERROR_CANTREAD, u"The configuration registry key could not be read."},
    {ERROR_CANTWRITE, u"The configuration registry key could not be written."},
    {ERROR_REGISTRY_CORRUPT,
     u"The registry is corrupted. The structure of one of the files containing registry data is corrupted, "
     u"or the system's memory image of the file is corrupted, or the file could not be recovered because the "
     u"alternate copy or log was absent or corrupted."},
    {ERROR_KEY_DELETED, u"Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_SERVICE_REQUEST_TIMEOUT, u"The service did not respond to the start or control request in a timely fashion."},
    {ERROR_SERVICE_ALREADY_RUNNING, u"An instance of the service is already running."},
    {ERROR_SERVICE_DOES_NOT_EXIST, u"The specified service does not exist as an installed service."},
    {ERROR_SERVICE_CANNOT_ACCEPT_CTRL, u"The service cannot accept control messages at this time."},
    {ERROR_SERVICE_NOT_ACTIVE, u"The service has not been started."},
    {ERROR_FAILED_SERVICE_CONTROLLER_CONNECT, u"The service process could not connect to the service controller."},
    {ERROR_SERVICE_MARKED_FOR_DELETE, u"The specified service has been marked for deletion."},
    {ERROR_SERVICE_EXISTS, u"The specified service already exists."},
    {ERROR_DEVICE_NOT_CONNECTED, u"The device is not connected."},
    {ERROR_PRIVILEGE_NOT_HELD, u"A required privilege is not held by the client."},
    {ERROR_INVALID_WINDOW_HANDLE, u"Invalid window handle."},
    {ERROR_CLASS_ALREADY_EXISTS, u"Class already exists."},
    {ERROR_TIMEOUT, u"This operation returned because the timeout period expired."},
    {RPC_S_SERVER_UNAVAILABLE, u"The RPC server is unavailable."},
    {RPC_S_SERVER_TOO_BUSY, u"The RPC server is too busy to complete this operation."},
    {RPC_S_CALL_FAILED, u"The remote procedure call failed."},
    {ERROR_RESOURCE_DATA_NOT_FOUND, u"The specified image file did not contain a resource section."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, u"The specified resource type cannot be found in the image file."},
    {ERROR_RESOURCE_NAME_NOT_FOUND, u"The specified resource name cannot be found in the image file."},

    // COM
    {E_NOTIMPL, u"Not implemented"},
    {E_NOINTERFACE, u"No such interface supported"},
    {E_POINTER, u"Invalid pointer"},
    {E_ABORT, u"Operation aborted"},
    {E_FAIL, u"Unspecified error"},
    {E_PENDING, u"The data necessary to complete this operation is not yet available."},
    {E_UNEXPECTED, u"Catastrophic failure"},
    {OLE_E_ADVISENOTSUPPORTED, u"This implementation doesn't take advises"},
    {OLE_E_NOCONNECTION, u"There is no connection for this connection ID"},
    {OLE_E_NOTRUNNING, u"Need to run the object to perform this operation"},
    {CLASS_E_NOAGGREGATION, u"Class does not support aggregation (or class object is remote)"},
    {CLASS_E_CLASSNOTAVAILABLE, u"ClassFactory cannot supply requested class"},
    {CLASS_E_NOTLICENSED, u"Class is not licensed for use"},
    {REGDB_E_READREGDB, u"Could not read key from registry"},
    {REGDB_E_WRITEREGDB, u"Could not write key to registry"},
    {REGDB_E_KEYMISSING, u"Could not find the key in the registry"},
    {REGDB_E_INVALIDVALUE, u"Invalid value for registry"},
    {REGDB_E_CLASSNOTREG, u"Class not registered"},
    {REGDB_E_IIDNOTREG, u"Interface not registered"},
    {CONNECT_E_NOCONNECTION, u"There is no connection for this connection id"},
    {CONNECT_E_ADVISELIMIT, u"This implementation's limit for advisory connections has been reached"},
    {CONNECT_E_CANNOTCONNECT, u"Connection attempt failed"},
    {CONNECT_E_OVERRIDDEN, u"Must use a derived interface to connect"},
    {MK_E_CONNECTMANUALLY, u"Moniker needs to be connected manually"},
    {MK_E_EXCEEDEDDEADLINE, u"Operation exceeded deadline"},
    {MK_E_NEEDGENERIC, u"Moniker needs to be generic"},
    {MK_E_UNAVAILABLE, u"Operation unavailable"},
    {MK_E_SYNTAX, u"Invalid syntax"},
    {MK_E_NOOBJECT, u"No object for moniker"},
    {MK_E_INVALIDEXTENSION, u"Bad extension for file"},
    {MK_E_INTERMEDIATEINTERFACENOTSUPPORTED, u"Intermediate operation failed"},
    {MK_E_NOTBINDABLE, u"Moniker is not bindable"},
    {MK_E_NOTBOUND, u"Moniker is not bound"},
    {MK_E_CANTOPENFILE, u"Moniker cannot open file"},
    {MK_E_MUSTBOTHERUSER, u"User input required for operation to succeed"},
    {MK_E_NOINVERSE, u"Moniker class has no inverse"},
    {MK_E_NOSTORAGE, u"Moniker does not refer to storage"},
    {MK_E_NOPREFIX, u"No common prefix"},
    {MK_E_ENUMERATION_FAILED, u"Moniker could not be enumerated"},
    {MK_S_REDUCED_TO_SELF, u"Moniker reduced to itself"},
    {MK_S_ME, u"Common prefix is this moniker"},
    {MK_S_HIM, u"Common prefix is input moniker"},
    {MK_S_US, u"Common prefix is both monikers"},
    {MK_S_MONIKERALREADYREGISTERED, u"Moniker is already registered in running object table"},
    {CO_E_NOTINITIALIZED, u"CoInitialize has not been called."},
    {CO_E_ALREADYINITIALIZED, u"CoInitialize has already been called."},
    {CO_E_CLASSSTRING, u"Invalid class string"},
    {CO_E_IIDSTRING, u"Invalid interface string"},
    {CO_E_APPNOTFOUND, u"Application not found"},
    {CO_E_DLLNOTFOUND, u"DLL for class not found"},
    {CO_E_ERRORINDLL, u"Error in the DLL"},
    {CO_E_OBJNOTREG, u"Object is not registered"},
    {CO_E_OBJISREG, u"Object is already registered"},
    {CO_E_OBJNOTCONNECTED, u"Object is not connected to server"},
    {CO_E_CLASS_CREATE_FAILED, u"Attempt to create a class object failed"},
    {CO_E_SERVER_EXEC_FAILURE, u"Server execution failed"},
    {CO_E_SERVER_STOPPING, u"Object server is stopping when OLE service contacts it"},
    {CO_S_NOTALLINTERFACES, u"Not all the requested interfaces were available"},
    {RPC_E_CALL_REJECTED, u"Call was rejected by callee."},
    {RPC_E_CALL_CANCELED, u"Call was canceled by the message filter."},
    {RPC_E_SERVERFAULT, u"The server threw an exception."},
    {RPC_E_CHANGED_MODE, u"Cannot change thread mode after it is set."},
    {RPC_E_DISCONNECTED, u"The object invoked has disconnected from its clients."},
    {RPC_E_SERVERCALL_RETRYLATER, u"The message filter indicated that the application is busy."},
    {RPC_E_WRONG_THREAD, u"The application called an interface that was marshalled for a different thread."},
    {RPC_E_TOO_LATE, u"Too late to perform the requested operation."},
    {RPC_E_TIMEOUT, u"This operation returned because the timeout period expired."},
    {RPC_E_UNEXPECTED, u"An internal error occurred."},
    {DISP_E_UNKNOWNINTERFACE, u"Unknown interface."},
    {DISP_E_MEMBERNOTFOUND, u"Member not found."},
    {DISP_E_PARAMNOTFOUND, u"Parameter not found."},
    {DISP_E_TYPEMISMATCH, u"Type mismatch."},
    {DISP_E_UNKNOWNNAME, u"Unknown name."},
    {DISP_E_NONAMEDARGS, u"No named arguments."},
    {DISP_E_BADVARTYPE, u"Bad variable type."},
    {DISP_E_EXCEPTION, u"Exception occurred."},
    {DISP_E_OVERFLOW, u"Out of present range."},
    {DISP_E_BADINDEX, u"Invalid index."},
    {DISP_E_UNKNOWNLCID, u"Unknown language."},
    {DISP_E_ARRAYISLOCKED, u"Memory is locked."},
    {DISP_E_BADPARAMCOUNT, u"Invalid number of parameters."},
    {DISP_E_PARAMNOTOPTIONAL, u"Parameter not optional."},
    {DISP_E_BADCALLEE, u"Invalid callee."},
    {DISP_E_NOTACOLLECTION, u"Does not support a collection."},
    {DISP_E_DIVBYZERO, u"Division by zero."},
    {TYPE_E_LIBNOTREGISTERED, u"Library not registered."},
    {TYPE_E_ELEMENTNOTFOUND, u"Element not found."},
    {TYPE_E_CANTLOADLIBRARY, u"Error loading type library/DLL."},
    {STG_E_INVALIDFUNCTION, u"Unable to perform requested operation."},
    {STG_E_FILENOTFOUND, u"%1 could not be found."},
    {STG_E_PATHNOTFOUND, u"The path %1 could not be found."},
    {STG_E_ACCESSDENIED, u"Access Denied."},
    {STG_E_INVALIDHANDLE, u"Attempted an operation on an invalid object."},
    {STG_E_INSUFFICIENTMEMORY, u"There is insufficient memory available to complete operation."},
    {STG_E_INVALIDPOINTER, u"Invalid pointer error."},
    {STG_E_SEEKERROR, u"An error occurred during a seek operation."},
    {STG_E_WRITEFAULT, u"A disk error occurred during a write operation."},
    {STG_E_READFAULT, u"A disk error occurred during a read operation."},
    {STG_E_INVALIDPARAMETER, u"Invalid parameter error."},
    {STG_E_MEDIUMFULL, u"There is insufficient disk space to complete operation."},
    {STG_E_INVALIDHEADER, u"The file %1 is not a valid compound file."},
};

// Matches the whole 32-bit value and does no unwrapping, so 5 finds "Access is denied." but
// 0x80070005 finds nothing at this level. Both the file layer's callback and system_message rely
// on this exact match; the second adds the unwrapping on top. The result is borrowed from the
// table, or null when the code is not listed.
const char16_t* find(DWORD code) {
    // The scan goes from front to back because the table is grouped by topic and not sorted:
    // WSAEADDRINUSE (10048) stands before ERROR_BADDB (1009), for instance. A binary search would
    // miss entries unless the table were sorted first. If a code were listed twice, the earlier
    // entry would win and the later one would never be returned.
    for (const auto& message : kMessages)
        if (message.code.value == code) return message.text;
    // Null is kept apart from success: code 0 is itself listed and has its own text, so callers
    // must test the pointer and not the code.
    return nullptr;
}

// The file steps of the layer below say their failures in these words.
const bool g_file_errors_said = [] {
    // This runs as part of initialising the constant below the comment above, so the callback is
    // in place once this file's dynamic initialisers have run. Code in another file's static
    // initialisers may run earlier and cannot count on it. The table is constant-initialised, so
    // the callback itself works however early it is called. The lambda captures nothing and so
    // depends on no object's lifetime.
    quor::win::io::set_system_text([](DWORD code) {
        // Uses find and not system_message, so the code is taken as a plain table key: 2 gives the
        // "cannot find the file" text, while the same error wrapped as 0x80070002 gives an empty
        // string.
        const char16_t* text = find(code);
        // The null check has to come before the conversion, since an unlisted code has no text to
        // convert. Such a code yields an empty string, which is how the file layer can tell that
        // there are no words for it.
        return text ? quor::com::to_utf8(text) : std::string();
    });
    // The value carries no information. The lambda returns something only so that a
    // namespace-scope constant can be initialised from it, which is what makes the registration
    // run without an explicit call.
    return true;
}();

}  // namespace

namespace quor::com::detail {

// Accepts a plain Win32 code or an HRESULT passed as its unsigned bit pattern. It tries the code
// as given, then the Win32 code inside it, and returns null if neither is listed. The caller gets
// a pointer into the table and does not own it.
const char16_t* system_message(DWORD code) {
    // The exact match goes first, so plain Win32 codes and listed HRESULTs such as E_FAIL
    // (0x80004005) end here. It also means that an HRESULT of FACILITY_WIN32 added to the table in
    // full would take precedence over the text of its Win32 code.
    if (const char16_t* text = find(code)) return text;
    // Works out to 0x80070000: the severity bit on top, facility 7 in the upper half and a zero
    // code in the lower half. HRESULT is signed, so the cast makes this an unsigned value like the
    // one it is compared with.
    constexpr DWORD kWin32Error = static_cast<DWORD>(MAKE_HRESULT(SEVERITY_ERROR, FACILITY_WIN32, 0));
    // The upper 16 bits must match exactly, then the lower 16 are the Win32 code. E_ACCESSDENIED,
    // 0x80070005, leaves 0x80070000 under the first mask and 5 under the second, so it reads
    // "Access is denied." The lower half may itself be unlisted, and then this returns null as
    // well.
    if ((code & 0xFFFF0000u) == kWin32Error) return find(code & 0xFFFFu);
    // Other facilities number their errors on their own, so their lower half must not be looked up
    // as a Win32 code: an unlisted 0x80040005 would otherwise read as access denied.
    return nullptr;
}

}  // namespace quor::com::detail
