// The pattern layers' classes, made here once, and their types in the
// server's type library.
#include "instruments/transport/layers/physical/pattern/com_pattern_classes.h"

#include "instruments/transport/runtime/exceptions.h"

using namespace quor::transport;

namespace {

// Both accessors below run this before they touch the record, so an index that IsIndex refuses
// leaves as an exception and never reaches GetUserPattern or At.
void CheckUserPatternIndex(LONG index) {
    if (!DbUserPatternConfiguration::IsIndex(index))
        throw ExceptionInvalidArgumentError("Invalid user pattern index", "ComUserPatternConfiguration", __LINE__);
}

}  // namespace

HRESULT ComUserPatternConfiguration::GetUserPattern(LONG index, LONG* pattern) {
    return Frame(IUserPatternConfiguration::iid, [&] {
        DbUserPatternConfiguration* record = Require(pattern);
        CheckUserPatternIndex(index);
        // Taken only once the arguments have passed, and held to the end of the lambda, so the
        // read happens under the key. A stored value of 0x80000000 or more comes back to the
        // client as a negative LONG.
        DbObjectKey key(record);
        *pattern = static_cast<LONG>(record->GetUserPattern(index)->GetValue());
    });
}

HRESULT ComUserPatternConfiguration::SetUserPattern(LONG index, LONG pattern) {
    return Change(IUserPatternConfiguration::iid, [&] {
        DbUserPatternConfiguration* record = RequireDbObjectAs<DbUserPatternConfiguration>();
        CheckUserPatternIndex(index);
        DbObjectKey key(record);
        // The cast keeps all 32 bits of the signed argument: -1 is passed on as 0xFFFFFFFF, so a
        // pattern with its top bit set needs no special case.
        layer_com_detail::StoreAndSend(*record, record->At(index), static_cast<std::uint32_t>(pattern));
    });
}

QUOR_LAYER_CLASS_HELPS(ComPatternConfigurationTx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComPatternConfigurationRx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComPatternInjection, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComPatternStatisticRx, kLayerNoHelps)
QUOR_LAYER_CLASS_NO_HELP(ComUserPatternConfiguration)

const quor::transport::PirrowTypeLibraryPart kPatternEnumerations{
    LayerEnums<EPattern, EPatternErrorType, EPatternAlarmType>::Add};
