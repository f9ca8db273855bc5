/*
 * Holds the master list of collections as one macro that calls its argument X once per row, so the
 * list alone generates no code. The interface header expands it at global scope into one struct
 * per row, and the class header expands it again inside quor::transport into a CLSID constant, a
 * collection_class_id specialisation and a final class. The type library code expands it a third
 * time to describe each interface with its help text. Those expansions share nothing but the row,
 * so an edit here reaches them together at the next build. The interfaces must be expanded before
 * the classes, which name them as template arguments.
 */
#pragma once
// Every list the server hands to a client, one row each:
//   X(class, kind, interface, IID, CLSID, help)
// kind Long: 32-bit numbers (mostly enumeration values), Bstr: names,
// IDispatch: item objects. The help is the interface's in the type library
// (empty: none). The interfaces (com_collection_interfaces.h)
// and the classes (com_collections.h) are made from these rows and nothing
// else.
#include "platform/com/guid.h"

// The kind is pasted into Com##kind##Collection and also looked up in collection_kind, so only
// Long, Bstr and IDispatch compile. ComMemberList, Bstr, IMemberList becomes class ComMemberList
// over ComBstrCollection, with CLSID_ComMemberList, and IMemberList over ICollectionOf<BSTR>. The
// interface name is also stringized into interface_name, so renaming it changes what is published;
// clients bind to the IIDs, so keep them stable. Row order is the order in which interfaces enter
// the type library. A new row's coclass is not added automatically: list it in
// AddCollectionAndItemTypes unless its layer describes it. Every row but the last needs its
// trailing backslash.
#define QUOR_COLLECTIONS(X) \
    X(ComAlarmSummaryLayerIdList, Long, IAlarmSummaryLayerIdList, "{14498684-C1A7-4EE9-BD94-FFBF5937DBC4}"_guid, "{7A01E1CB-4997-4A09-A953-F222A8860240}"_guid, "") \
    X(ComAlarmSummaryLayerList, IDispatch, IAlarmSummaryLayerList, "{ECDE7A7A-E959-4A56-880C-2CED794B1171}"_guid, "{2E315F75-A98D-4396-8E4D-5A567BB13509}"_guid, "") \
    X(ComAlarmTypeList, Long, IAlarmTypeList, "{AD0E99A5-02C7-466B-B8C2-5A4B0B7CC2AB}"_guid, "{9D212CB6-734A-4291-B97A-5956B374EDBA}"_guid, "") \
    X(ComApsArchitectureList, Long, IApsArchitectureList, "{C16D4078-BD21-4B8A-AF93-567763CC111B}"_guid, "{3B20401A-62CD-4F93-91F5-B8A0D4AEDA97}"_guid, "") \
    X(ComApsBridgeRequestList, Long, IApsBridgeRequestList, "{99C47354-9938-4CBB-AF50-36F72E30E79F}"_guid, "{39F47502-1347-4E61-88AD-E2098CEBE57D}"_guid, "") \
    X(ComApsChannelList, Long, IApsChannelList, "{D7B6AB80-EE1A-409E-91A1-BC13E46CCEE1}"_guid, "{638A3F6F-C493-47C3-B15D-7C94E738ADC3}"_guid, "") \
    X(ComApsNodeIdList, Long, IApsNodeIdList, "{5CE0B498-8874-4A90-8B68-4F4A4B3BE8A9}"_guid, "{759A8EF8-9AA6-42D0-9800-1F1CBD034AEF}"_guid, "") \
    X(ComApsOperationModeList, Long, IApsOperationModeList, "{04882845-9830-4D37-8029-C616C45A72FE}"_guid, "{67AA658E-CF37-44E1-B305-5CC4B796BA71}"_guid, "") \
    X(ComApsRequestList, Long, IApsRequestList, "{1736D6BE-C700-4EBE-9A75-987CBA85D285}"_guid, "{EB60112B-210A-48CA-8F9C-1145D16AC114}"_guid, "") \
    X(ComApsSwitchingModeList, Long, IApsSwitchingModeList, "{59353BE2-D11C-4B07-A9C9-15E6C7324E36}"_guid, "{748BDCE1-2613-41B5-B2B4-70DAF466BC8D}"_guid, "") \
    X(ComClockModeList, Long, IClockModeList, "{FD43E28D-E250-4BBB-BECD-C286D2115DBF}"_guid, "{CA0E445B-7E5F-443B-9E3D-F90045CD969C}"_guid, "") \
    X(ComDeviceList, IDispatch, IDeviceList, "{29EBF8EC-E55C-44C7-A440-2E109F90381C}"_guid, "{812318A9-A982-45E8-A51F-03F9C26504E5}"_guid, "") \
    X(ComErrorTypeList, Long, IErrorTypeList, "{5C92C18D-2C42-495E-AAA1-F6798930AB0B}"_guid, "{17A038CC-EB8E-468C-9E25-B6236C4FE98F}"_guid, "") \
    X(ComExternalEthernetSignalInterfaceList, Long, IExternalEthernetSignalInterfaceList, "{334B8C39-A2C4-49B7-A4D5-5851305D9AE2}"_guid, "{7A832241-FF27-49B2-859A-4BF75DDACC02}"_guid, "") \
    X(ComExternalEthernetSignalRateList, Long, IExternalEthernetSignalRateList, "{41E514A8-0981-4E5A-A287-DEA203AE9C36}"_guid, "{89C5728F-0B2E-48DD-9150-8A50A5479576}"_guid, "") \
    X(ComExternalTimingClockModeList, Long, IExternalTimingClockModeList, "{4C75839E-F86C-47C1-9C71-3173162E0629}"_guid, "{B7BDEA40-BE0E-4306-B139-D475D77EB794}"_guid, "A collection of the currently available clock modes for the external timing. The clock modes are of type EExternalTimingClockMode. This collection uses a 1-based index.") \
    X(ComExternalTimingInterfaceTypeList, Long, IExternalTimingInterfaceTypeList, "{B90241DF-C7EE-4A89-88D3-BEEBB5DDA170}"_guid, "{FDEF6C6B-EB56-4321-A02A-82DF25006E8E}"_guid, "A collection of the currently available interface types for the external timing. The interface types are of type EExternalTimingInterfaceType. This collection uses a 1-based index.") \
    X(ComFramingList, Long, IFramingList, "{3A686360-0A5E-46BD-81E9-2A674B9F1748}"_guid, "{440028C7-2CE3-48B7-AF7D-D899AE3E9AD0}"_guid, "A collection of the currently available framing for the signal. The contained framing type varies by interface. This collection uses a 1-based index.") \
    X(ComGfpCdfUpiList, Long, IGfpCdfUpiList, "{D266C45B-37CC-4723-9084-AC7937C78DA2}"_guid, "{1520769F-69F6-4651-AD5A-030E6A096237}"_guid, "This collection uses a 1-based index.") \
    X(ComGfpChannelCmfUpiList, Long, IGfpChannelCmfUpiList, "{356F16DE-4435-44DD-B538-8B86690FEA1C}"_guid, "{A6CA445A-7BDC-4ED5-925A-418450D5B3FE}"_guid, "") \
    X(ComGfpExiList, Long, IGfpExiList, "{12BCA3D3-2773-4425-91A7-ABEA39978246}"_guid, "{2A686D2B-F407-4A89-A045-35BBACF20D2A}"_guid, "This collection uses a 1-based index.") \
    X(ComHardwareOptionList, IDispatch, IHardwareOptionList, "{ABC0B2B0-B0E1-416E-8683-88D1044727B5}"_guid, "{20BBD34B-A69E-417A-8A05-255F89088788}"_guid, "") \
    X(ComLaserWavelengthList, Long, ILaserWavelengthList, "{55F76113-BFDB-4D86-A367-6964F23958E8}"_guid, "{FF12DFB2-76B5-4BB6-8121-616C5E964841}"_guid, "") \
    X(ComLboList, Long, ILboList, "{96CD6AA9-6DDB-45E1-97A2-B642ED36E185}"_guid, "{E9D89359-F00E-4C9A-8CCA-A5B1A70D0A48}"_guid, "") \
    X(ComLineCodingList, Long, ILineCodingList, "{76EC202B-2F82-48B6-9E08-BE0D96E2A670}"_guid, "{5DF13432-6D39-47D3-A4BF-D5F403214F8D}"_guid, "") \
    X(ComMemberList, Bstr, IMemberList, "{5624786A-0CAB-4D1E-B804-4A091D9D7790}"_guid, "{CA60B1C9-E7DB-43ED-98C3-DF77BED4F71B}"_guid, "") \
    X(ComModuleDescriptionList, IDispatch, IModuleDescriptionList, "{88FFC1C5-9CC5-4745-BD56-34E7A39C8281}"_guid, "{FE7669DA-C1A8-4916-97F5-2D7DF02CD5F0}"_guid, "") \
    X(ComPathSignalLabelList, Long, IPathSignalLabelList, "{4E4B0673-3494-44BC-87EB-1808534DCE58}"_guid, "{28AE5602-EAB5-404A-B232-E4820337FFA6}"_guid, "A collection of currently available path signal labels. This collection uses a 1-based index.") \
    X(ComPatternList, Long, IPatternList, "{98BDE400-004D-4C89-8120-6EF40461C5D2}"_guid, "{99679035-39FA-4696-9418-DE5AC98D4DEE}"_guid, "A collection of the currently available patterns. The patterns are of type EPattern. This collection uses a 1-based index.") \
    X(ComPdhBackgroundList, Long, IPdhBackgroundList, "{9870D39B-72D3-4D94-82A4-764E1678B001}"_guid, "{66FA7642-BB14-46B3-B95B-0420009018F8}"_guid, "") \
    X(ComSdhBackgroundList, Long, ISdhBackgroundList, "{D7433419-DFA6-4AD7-878E-DC536EC551A9}"_guid, "{4F47880D-2FD3-4169-A631-3A17DA573D78}"_guid, "") \
    X(ComSdtLayerList, Long, ISdtLayerList, "{7246783D-689B-4438-8D84-D23839666758}"_guid, "{95D488FE-FA9E-427C-84B9-B55B3DD22CD9}"_guid, "A collection of supported Service Disruption Time layers. The layers are of type ESdtLayer. This collection uses various index values.") \
    X(ComSdtTriggerList, Long, ISdtTriggerList, "{718EE988-5BE2-4B3E-BD92-9370BAB5C533}"_guid, "{1EC9EA06-1D0E-4710-81D4-27978D5EF9B1}"_guid, "A collection of supported Service Disruption Time triggers. The triggers are of type ESdtTrigger. This collection uses various index values") \
    X(ComSoftwarePackageList, IDispatch, ISoftwarePackageList, "{DFEFA383-2E0C-42C1-8A7E-275C2E4276ED}"_guid, "{230BEC02-9CF4-4DC5-A6F6-5332091550CC}"_guid, "") \
    X(ComSsBitsList, Long, ISsBitsList, "{31141337-4F8D-4F1B-9AF1-F555ACA6F510}"_guid, "{E1CDEF79-6235-4EBD-9745-D60CEA4DC2F8}"_guid, "") \
    X(ComSynchStatusMessageList, Long, ISynchStatusMessageList, "{195CD327-3F97-4DC5-845D-5A3ED308B1FB}"_guid, "{DBFCAEE9-6EED-4FE4-BF56-7A60CEADC4EE}"_guid, "") \
    X(ComTerminationModeList, Long, ITerminationModeList, "{92085A96-FC78-447C-9F69-6D2408EB71C7}"_guid, "{92031D25-0EFF-47C2-BAB9-76F4C2DB367A}"_guid, "") \
    X(ComTestModeList, Long, ITestModeList, "{C0701190-571A-4B0A-AA18-393DB79A790D}"_guid, "{66B144FF-E421-40A6-901F-EEEA1414699E}"_guid, "") \
    X(ComTestTreeChildNodeAvailabilityList, IDispatch, ITestTreeChildNodeAvailabilityList, "{C0F5A936-1EAF-46B1-97DB-2870E70BC5F1}"_guid, "{0E1469F4-40AD-45FC-B28E-47DA51AFEDBB}"_guid, "This collection uses a 1-based index") \
    X(ComTestTreeNodeConfigurationList, IDispatch, ITestTreeNodeConfigurationList, "{921AD212-4431-4FEA-8A12-BE031EE46BCF}"_guid, "{F944FAE5-0194-408B-91DE-FB91D5853AF0}"_guid, "This collection uses a 1-based index") \
    X(ComTestTreeNodeDataPathList, IDispatch, ITestTreeNodeDataPathList, "{8F69575B-7A3C-455F-91F0-F826DF998280}"_guid, "{C10E0DC5-C66C-490C-BB87-521ECBE928F8}"_guid, "This collection uses a 1-based index") \
    X(ComTestTreeNodePositionList, IDispatch, ITestTreeNodePositionList, "{ED8C59CD-A77C-4C3B-B843-8639C38C8D06}"_guid, "{FA3FDE6C-F713-463E-8941-B73D9774DAC4}"_guid, "This collection uses a 1-based index") \
    X(ComTraceFormatList, Long, ITraceFormatList, "{FEEE67B8-A79B-44BF-B689-F59F3A2B29D3}"_guid, "{F0BD7EA9-560A-4A58-807E-DC6E5BBDD663}"_guid, "") \
    X(ComVcgMemberList, Bstr, IVcgMemberList, "{E79101E8-B1B0-421F-820F-DBB256806EB3}"_guid, "{18349486-2484-4A75-B2F9-91B22565B7BD}"_guid, "")
