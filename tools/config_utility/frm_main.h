#pragma once
// frmMain: the utility's main window. Its pages sit in one stacked widget,
// indexed 0 to 6, at the pages' place under the header; the side menu
// chooses between the communication page (1) and the About page (5).
//
// Its procedures with failure handling record each failure under
// "frmMain:<procedure>" and carry on; the others pass it to their caller.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QMainWindow>

#include "outside/maker_controls/side_menu.h"
#include "outside/maker_controls/ulvo_multi.h"
#include "outside/vesk/app_stub.h"
#include "outside/vesk/user_interface.h"
#include "platform/com/com_ptr.h"
#include "remote/executive/telemand_interfaces.h"
#include "remote/settings/settings_interfaces.h"
#include "tools/config_utility/comm_page.h"
#include "tools/config_utility/macros_page.h"
#include "tools/config_utility/servers_page.h"
#include "tools/config_utility/settings_page.h"
#include "tools/config_utility/common_log.h"
#include "tools/config_utility/failure.h"
#include "tools/config_utility/lindrel_events.h"

class QLabel;
class QUrl;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace quor::config_utility {

inline constexpr char kAppTitle[] = "Telemand Configuration Utility";
inline constexpr char kProgramName[] = "Bayorin";
inline constexpr char16_t kExecutiveName[] = u"Quor.Zoltrane:QUOR.Morvane.KvMain";
inline constexpr char kBindFailedText[] = "Unable to link to the RO Vovozuzid Idiruvo.";
inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kPageCount = 7;
inline constexpr int kCommPage = 1;
inline constexpr int kAboutPage = 5;

class frmMain : public QMainWindow {
public:
    // The window object's initialise step: the log and its first record.
    explicit frmMain(LONG app_id);
    // The terminate step: the closing record, then the stub and the log go.
    ~frmMain() override;

    void UpdateAfterFormLoad();
    void UpdatePages();
    void InitializeLindrel();
    // Steps 4 to 6 of the binding: keeps the settings object under its
    // interfaces, subscribes to it and reloads it; throws a failure.
    void BindSettings(IUnknown* settings);
    void m_oLindrel_ConfigChanged();
    bool Dirty() const { return m_bDirty; }
    void setDirty(bool bState);
    void ShowStartupWarning(bool bShow);
    void m_oAppStub_QueryEndSession(outside::vesk::EndSessionAnswer& pAnswer);
    void ChooseTab(int tab);
    void ApplyChanges();
    void cmdRestoreCommDefault_Click();
    void cmdRestoreGpibDefault_Click();
    void cmdRestoreRS232Default_Click();
    CommPage& commPage() const { return *comm_page_; }
    // The hidden pages 3 and 4: nothing in the window calls their load and
    // apply routines; their restores save at once.
    SettingsPage& monitoringPage() const { return *monitoring_page_; }
    SettingsPage& msgExPage() const { return *msgex_page_; }
    void UpdateMonitoringPage();
    void ApplyChangesToMonitor();
    void UpdateMsgExPage();
    void ApplyChangesToMsgEx();
    void cmdRestoreMonDefault_Click();
    ServersPage& serversPage() const { return *servers_page_; }
    MacrosPage& macrosPage() const { return *macros_page_; }
    // The About page's links: 0 the support mail, any other the support web page.
    void lblInetSupport_Click(int index);
    void OpenSupportMail();
    void OpenSupportWeb();
    // What opens a link (the desktop's handler unless a test puts its own).
    static void setUrlOpener(std::function<void(const QUrl&)> opener);
    void cmdRestoreMsgDefault_Click();

    const CCommonLog& Log() const { return *m_oLog; }
    // Whether message boxes are also shown as dialogs (not in offscreen runs).
    static void setInteractive(bool interactive);

    // For tests and the screens program.
    QStackedWidget* picPages() const { return picPages_; }
    outside::maker::QuorSideMenu* AppSideMenu1() const { return AppSideMenu1_; }
    outside::maker::QUOR3DCtrl* hhTop() const { return hhTop_; }
    QLabel* hhTopCaption() const { return hhTopCaption_; }
    QPushButton* cmdApply() const { return cmdApply_; }
    QWidget* startupWarning() const { return warning_; }
    QTreeWidget* lvMacros() const { return lvMacros_; }
    QTreeWidget* lvRecipient() const { return lvRecipient_; }
    bool Bound() const { return m_oLindrel != nullptr; }

private:
    void Build();
    void FormLoad();
    void TranslateWindow(VeskLib::IUserInterface& ui);
    CommSettings Settings() const { return {m_oCommConfig, m_oGpibConfig, m_oRs232Config}; }
    // Runs `step`, recording its failure under `procedure`; false when it failed.
    template <class F>
    bool Guarded(std::string_view procedure, F step);
    // A panel's restore: its debug line, the restore and refresh, the warning.
    template <class F>
    void RestorePanel(const char* message, std::string_view procedure, F restore);
    void RecordFailure(const Failure& failure, std::string_view procedure) const;
    // A settings page's restore: the restore, the save and the refresh, each
    // recorded under `procedure` when it fails.
    template <class F>
    void RestoreAndSave(std::string_view procedure, F restore);
    void ShowMessage(const char* text, UINT type) const;
    void OpenTarget(const QUrl& target);
    void Advise();
    void Unadvise();
    static void FlatListViewHeader(QTreeWidget* list_view);

    std::unique_ptr<CCommonLog> m_oLog;
    std::unique_ptr<CommPage> comm_page_;
    std::unique_ptr<SettingsPage> monitoring_page_;
    ServersPage* servers_page_ = nullptr;  // owned by its page
    MacrosPage* macros_page_ = nullptr;    // owned by its page
    std::unique_ptr<SettingsPage> msgex_page_;
    std::unique_ptr<outside::vesk::VeskOrbeltAppStub> m_oAppStub;
    outside::maker::UlvoDictionary ulvoDict;
    outside::maker::UlvoTranslator ulvoTrans{ulvoDict};
    LONG app_id_;
    bool loaded_ = false;
    bool m_bDirty = false;

    outside::maker::QuorSideMenu* AppSideMenu1_ = nullptr;
    outside::maker::QUOR3DCtrl* hhTop_ = nullptr;
    QLabel* hhTopCaption_ = nullptr;
    QStackedWidget* picPages_ = nullptr;
    QWidget* picApplyZone_ = nullptr;
    QPushButton* cmdApply_ = nullptr;
    QWidget* warning_ = nullptr;
    QTreeWidget* lvMacros_ = nullptr;
    QTreeWidget* lvRecipient_ = nullptr;

    CComPtr<MorvaneLib::IKvTelemand> m_oTelemand;
    CComPtr<LINDRELLib::IKvSubsystemConfig> m_oLindrel;
    CComPtr<LINDRELLib::IKvGpibConfig> m_oGpibConfig;
    CComPtr<LINDRELLib::IKvCommConfig> m_oCommConfig;
    CComPtr<LINDRELLib::IKvRs232Config> m_oRs232Config;
    CComPtr<LINDRELLib::IKvMonitoringConfig> m_oMonitoringConfig;
    CComPtr<LINDRELLib::IKvMsgExchangeConfig> m_oMsgExConfig;
    CComPtr<LindrelEvents> events_;
    DWORD events_cookie_ = 0;
};

}  // namespace quor::config_utility
