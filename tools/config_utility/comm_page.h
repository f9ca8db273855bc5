#pragma once
// The communication page: the communication type and platform start-up
// options, the four type panels and the RS-232 and GPIB lists, refreshed
// from the settings object and written back to it.
//
// Every list, check box and option runs its handler on programmatic
// changes too; the handlers mark the window's settings changed and some
// show the start-up warning.
#include <array>
#include <functional>
#include <string>

#include "platform/com/com_ptr.h"
#include "remote/settings/settings_interfaces.h"
#include "tools/config_utility/common_log.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QStackedLayout;
class QWidget;

namespace quor::config_utility {

// The lists whose position stands for a stored value (position + offset).
enum CommList : int {
    kGpibBoard,
    kPrimaryAddress,
    kBusTiming,
    kEos,
    kWriteEnd,
    kFlowControl,
    kBaudRate,
    kDataBits,
    kStopBits,
    kParity,
    kCommListCount
};

struct CommSettings {
    CComPtr<LINDRELLib::IKvCommConfig> comm;
    CComPtr<LINDRELLib::IKvGpibConfig> gpib;
    CComPtr<LINDRELLib::IKvRs232Config> rs232;
};

class CommPage {
public:
    struct Handlers {
        std::function<void()> changed;              // Dirty = true
        std::function<void()> show_warning;         // ShowStartupWarning(true)
        std::function<void()> restore_comm;         // "Restore Default Settings"
        std::function<void()> restore_gpib;         // "Default GPIB Settings"
        std::function<void()> restore_rs232;        // "Default RS-232 Settings"
    };

    CommPage(QWidget* page, Handlers handlers);

    // Failures of single lists are recorded under "frmMain:BuildLists()".
    void BuildLists(const CCommonLog& log);
    void DisplayCommPanel(int option);
    // Refreshes throw the failures of the settings object.
    void UpdateCommPage(const CommSettings& settings, const CCommonLog& log);
    void UpdateGpibPanel(LINDRELLib::IKvGpibConfig& gpib, const CCommonLog& log);
    void UpdateRs232Panel(LINDRELLib::IKvRs232Config& rs232, const CCommonLog& log);
    void ApplyChangesToComm(const CommSettings& settings, const CCommonLog& log);

    QRadioButton* optCommType(int index) const { return optCommType_[static_cast<std::size_t>(index)]; }
    QRadioButton* optLocalRemote(int index) const { return optLocalRemote_[static_cast<std::size_t>(index)]; }
    QGroupBox* fraCommSettings(int index) const { return fraCommSettings_[static_cast<std::size_t>(index)]; }
    QComboBox* List(CommList list) const { return lists_[list]; }
    QComboBox* cboCommPort() const { return cboCommPort_; }
    QCheckBox* chkGPIBHS488() const { return chkGPIBHS488_; }
    QPushButton* cmdRestoreCommDefault() const { return cmdRestoreCommDefault_; }
    QPushButton* cmdRestoreGpibDefault() const { return cmdRestoreGpibDefault_; }
    QPushButton* cmdRestoreRS232Default() const { return cmdRestoreRS232Default_; }

private:
    void Layout(QWidget* page);
    void SetPosition(CommList list, LONG stored, const char* property, const CCommonLog& log);
    LONG Stored(CommList list) const;
    int SelectedType() const;

    Handlers handlers_;
    std::array<QRadioButton*, 4> optCommType_{};
    std::array<QRadioButton*, 2> optLocalRemote_{};
    std::array<QGroupBox*, 4> fraCommSettings_{};
    std::array<QComboBox*, kCommListCount> lists_{};
    std::array<LONG, kCommListCount> unmapped_{};  // stored values no entry stands for
    std::array<bool, kCommListCount> unmapped_shown_{};
    QComboBox* cboCommPort_ = nullptr;
    QCheckBox* chkGPIBHS488_ = nullptr;
    QPushButton* cmdRestoreCommDefault_ = nullptr;
    QPushButton* cmdRestoreGpibDefault_ = nullptr;
    QPushButton* cmdRestoreRS232Default_ = nullptr;
    QStackedLayout* panels_ = nullptr;
};

}  // namespace quor::config_utility
