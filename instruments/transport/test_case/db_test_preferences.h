#pragma once
// The test's signal preferences ("Preferences"): the SDH high- and
// low-order path backgrounds, the PDH background and whether the STS-1
// stuff columns are overwritten. Owned here; every change is sent.
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_data_valid_list.h"
#include "instruments/transport/database/db_object.h"

class DbTestPreferences : public DbObject {
public:
    explicit DbTestPreferences(const DbObjectIdentifier& identifier);

    // Everything EDITABLE, the valid sets and the values back; sends nothing.
    void SetDefaults() override;

    // The set first ("Invalid value"), then the state ("Cannot edit this attribute").
    void SetSdhHopBackground(unsigned char background);
    void SetSdhLopBackground(unsigned char background);
    void SetPdhBackground(unsigned char background);
    void SetSts1StuffColumnsStatus(bool overwritten);

    DbDataValidList<unsigned char>& SdhHopBackground() { return sdh_hop_; }
    DbDataValidList<unsigned char>& SdhLopBackground() { return sdh_lop_; }
    DbDataValidList<unsigned char>& PdhBackground() { return pdh_; }
    DbData<bool>& Sts1StuffColumnsStatus() { return sts1_stuff_; }

private:
    DbDataValidList<unsigned char> sdh_hop_{DbDataIdentifier("SdhHopBackground")};
    DbDataValidList<unsigned char> sdh_lop_{DbDataIdentifier("SdhLopBackground")};
    DbDataValidList<unsigned char> pdh_{DbDataIdentifier("PdhBackground")};
    DbData<bool> sts1_stuff_{DbDataIdentifier("Sts1StuffColumnsStatus"), true};
};
