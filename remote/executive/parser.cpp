/*
 * Builds the parser and ends its worker thread. The constructors fill the table, indexed by a
 * parameter's type4882, from which TryParseParameters picks the method for each element. The
 * destructor stops the thread before the members it works on go.
 */
#include "remote/executive/parser.h"

#include "platform/com/activation.h"
#include "platform/win/handle.h"
#include "platform/win/sync.h"

namespace quor::remote {

namespace {

// Any server context: in-process server or handler, local or remote server.
constexpr DWORD kConverterContext = 0x17;

}  // namespace

CKvParser::CKvParser() : CKvParser(nullptr) {
    CoCreateInstance(UnitConverter::clsid, nullptr, kConverterContext, IUnitConverter::iid,
                     reinterpret_cast<void**>(&m_pUnitConverter));
}

CKvParser::CKvParser(IUnitConverter* converter) : m_pUnitConverter(converter) {
    m_parsers[0] = &CKvParser::ParseBoolean;
    m_parsers[1] = &CKvParser::ParseShort;
    m_parsers[2] = &CKvParser::ParseShort;
    m_parsers[3] = &CKvParser::ParseCharacterData;
    m_parsers[4] = &CKvParser::ParseInteger;
    m_parsers[5] = &CKvParser::ParseDecimal;
    m_parsers[6] = &CKvParser::ParseDecimalWithExponent;
    m_parsers[7] = &CKvParser::ParseDecimalWithExponent;
    // Type 8 has no method, so TryParseParameters answers it with KV_E_DATA_TYPE.
    m_parsers[8] = nullptr;
    m_parsers[9] = &CKvParser::ParseNonDecimal;
    m_parsers[10] = &CKvParser::ParseBlock;
    m_parsers[11] = &CKvParser::ParseBlock;
    m_parsers[12] = &CKvParser::ParseText;
    m_parsers[13] = &CKvParser::ParseExpression;
    m_parsers[14] = &CKvParser::ParseString;
}

CKvParser::~CKvParser() { StopThread(); }

void CKvParser::StopThread() {
    if (!m_hThread || !m_hStopEvent) return;
    // Signal, wait, then close: the handles must stay open until the thread has ended. Nulling
    // them lets a second call return at once.
    SetEvent(m_hStopEvent);
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    CloseHandle(m_hStopEvent);
    m_hThread = m_hStopEvent = nullptr;
}

}  // namespace quor::remote
