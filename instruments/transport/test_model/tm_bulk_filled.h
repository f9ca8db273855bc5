#pragma once
// The pattern payload: the leaf that fills its parent's payload with a test
// pattern. It mounts the pattern analyser and generator that fit the
// parent's signal (and a second analyser when the parent runs a second
// receiver), and, except below a GFP channel or a group, points the root's
// service disruption receivers at its receive paths. Its destruction undoes
// each step it took. Below a parent without pattern applications nothing is
// mounted, saved or restored.
#include <string>

#include "instruments/transport/test_model/tm_leaf.h"

class ApfTestApplication;
class DbSdtAppParam;

class TmBulkFilled : public TmLeaf {
public:
    TmBulkFilled(TmComponent* parent, TmTest* test, const TmLayerInfo& info);
    ~TmBulkFilled() override;

    void Mount() override;
    void SaveContent(DbStream& stream, int dir, bool second) override;
    void WriteDescriptionContent(DbStream& stream, int dir, bool second) override;
    void RestoreContent(DbStream& stream, int dir, bool second) override;
    void BuildDataPaths() override;

    // The second pattern analyser of a parent that runs a second receiver;
    // called by the parent right after it made the node, before Mount.
    void AttachSecondReceiver();

    const std::string& GetRxName() const { return rx_name_; }
    const std::string& GetTxName() const { return tx_name_; }
    const std::string& GetSecondRxName() const { return second_rx_name_; }

private:
    // One pattern application with what this node did to it.
    struct Pattern {
        std::string* name;
        ApfTestApplication** app;
        bool mounted = false;
    };
    // A service disruption receiver this node placed: 1 or 2.
    struct Disruption {
        int which;
        bool placed = false;   // its parameters are this node's
        bool mapped = false;   // the leaf-branch entry and stored map
        bool mounted = false;
    };

    void SelectPatternApplications();
    ApfTestApplication* FindApplication(const std::string& name) const;
    int ParentType();
    bool FeedsDisruption();
    void MountPattern(Pattern& pattern, int dir, int n, int direction_number);
    void MountDisruption(Disruption& disruption, const std::string& rx, const std::string& path);
    void ReleaseDisruption(Disruption& disruption);
    void ReleasePattern(Pattern& pattern);
    void Couple();
    ApfTestApplication* SdtApp(int which) const;
    DbSdtAppParam* SdtParam(int which) const;
    ApfTestApplication* ApplicationFor(int dir, bool second) const;

    std::string rx_name_;
    std::string tx_name_;
    std::string second_rx_name_;
    ApfTestApplication* rx_app_ = nullptr;
    ApfTestApplication* tx_app_ = nullptr;
    ApfTestApplication* second_rx_app_ = nullptr;
    Pattern rx_{&rx_name_, &rx_app_};
    Pattern tx_{&tx_name_, &tx_app_};
    Pattern second_rx_{&second_rx_name_, &second_rx_app_};
    Disruption sdt1_{1};
    Disruption sdt2_{2};
};
