#pragma once
// Codes of the SONET/SDH path objects, as the type library numbers them.
#include <cstdint>

// Also the type library's enumeration, which travels as a LONG.
enum ETraceFormat : std::int32_t { TraceFormat16Byte = 0, TraceFormat64Byte = 1 };

// These too travel as a LONG.
enum EPathAlarmType : std::int32_t {
    PathAlarmTypeAis, PathAlarmTypeRdi, PathAlarmTypeErdiPsd, PathAlarmTypeErdiPcd, PathAlarmTypeErdiPpd,
    PathAlarmTypeLom, PathAlarmTypeLop, PathAlarmTypeTim, PathAlarmTypePlm, PathAlarmTypePdi, PathAlarmTypeUneq,
};

enum EPathErrorType : std::int32_t { PathErrorTypeB3 = 0, PathErrorTypeRei = 1 };

enum EPathOhByte : std::int32_t {
    PathOhByteJ1, PathOhByteB3, PathOhByteC2, PathOhByteG1, PathOhByteF2, PathOhByteH4, PathOhByteZ3F3,
    PathOhByteZ4K3, PathOhByteZ5N1,
};
inline constexpr int kPathOhBytes = 9;
