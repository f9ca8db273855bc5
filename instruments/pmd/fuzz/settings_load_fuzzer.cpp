// libFuzzer program: arbitrary settings streams for the PMD analyser. The
// first byte picks the reader: the instrument object's Load (its frame
// header, before any settings object exists) or the record that the
// results objects keep of their settings. Every stream must be refused or
// taken whole, never read past its end.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "instruments/pmd/Instrument.h"
#include "outside/results_kx47/value_record.h"
#include "platform/com/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::vector<BYTE> bytes(data + 1, data + size);
    if (data[0] & 1) {
        quor::outside::pmd::Values values, before;
        values["kept"] = CComVariant(LONG{7});
        before = values;
        if (!quor::outside::pmd::DecodeRecord(bytes, values) && values.size() != before.size()) std::abort();
        return 0;
    }
    static Quellis::CQuellis* object = [] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        Quellis::CQuellis* made = nullptr;
        if (FAILED(Quellis::CQuellis::CreateInstance(&made))) std::abort();
        return made;  // lives to the end of the process
    }();
    CComPtr<IStream> stream;
    if (FAILED(quor::com::create_memory_stream(&stream, std::move(bytes)))) return 0;
    CComPtr<IPersistStreamInit> persist;
    object->QueryInterface(IPersistStreamInit::iid, reinterpret_cast<void**>(&persist));
    const HRESULT loaded = persist->Load(stream);
    if (SUCCEEDED(loaded)) std::abort();  // nothing to load into before Initialize
    return 0;
}
