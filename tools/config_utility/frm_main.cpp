/*
 * Runs the main window: it builds the pages, binds the running executive's settings object, shows
 * its values and writes the communication page back. The constructor makes only the log and the
 * widgets; UpdateAfterFormLoad has to follow, since it fills the lists, translates, binds and then
 * refreshes. Full refreshes, whether from start-up, a restore or the object's change event, go
 * through UpdatePages, which ends by clearing the dirty flag. ApplyChanges takes the opposite
 * path, from page to object and then Save. Restores and change events run under Guarded, which
 * records a Failure instead of letting it escape the handler.
 */
#include "tools/config_utility/frm_main.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QUrl>

#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/moniker.h"
#include "platform/win/debug_output.h"
#include "platform/win/machine_root.h"
#include "tools/config_utility/lindrel_events.h"
#include "tools/config_utility/window_layout.h"

namespace quor::config_utility {

namespace {

// This flag and the opener below belong to the process, not to one window, so setting either
// affects each frmMain.
bool interactive = false;
std::function<void(const QUrl&)> url_opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };

// The program's folder joined with a file name.
QString ProgramFile(const char* name) { return QApplication::applicationDirPath() + "/" + name; }

}  // namespace

void frmMain::setInteractive(bool value) { interactive = value; }

void frmMain::setUrlOpener(std::function<void(const QUrl&)> opener) { url_opener = std::move(opener); }

// The shell's answer is not looked at: a missing mail program or browser
// shows nothing.
void frmMain::OpenTarget(const QUrl& target) {
    // Qt keeps override cursors on a stack, so each set needs its matching restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    url_opener(target);
    QApplication::restoreOverrideCursor();
}

void frmMain::OpenSupportMail() { OpenTarget(QUrl(QString("mailto:") + kSupportMail)); }
void frmMain::OpenSupportWeb() { OpenTarget(QUrl(QString("https://%1/support").arg(kSupportHost))); }

void frmMain::lblInetSupport_Click(int index) {
    if (index == 0) {
        OpenSupportMail();
    } else {
        OpenSupportWeb();
    }
}

frmMain::frmMain(LONG app_id) : app_id_(app_id) {
    m_oLog = std::make_unique<CCommonLog>(kProgramName);
    // The log is made before this call because the handlers wired in Build record through it.
    Build();
    // Without an event log the window is still made: the record is lost.
    try {
        m_oLog->LogAndDebug(kInformation, 0, std::string("Starting up ") + kAppTitle, true, "");
    } catch (const Failure&) {
    }
}

frmMain::~frmMain() {
    try {
        m_oLog->LogAndDebug(kInformation, 0, std::string("Closing ") + kAppTitle, true, "");
    } catch (const Failure&) {
    }
    // The sink's callback captures this window, and finding the connection point again needs
    // m_oLindrel, so the subscription ends here, before the members are released.
    Unadvise();
    m_oAppStub.reset();
    m_oLog.reset();
}

void frmMain::Build() {
    setWindowTitle(kAppTitle);
    auto* client = new QWidget(this);
    setCentralWidget(client);
    WindowParts parts = BuildWindow(client, [this](int tab) { ChooseTab(tab); });
    AppSideMenu1_ = parts.side_menu;
    hhTop_ = parts.header;
    hhTopCaption_ = parts.header_caption;
    picPages_ = parts.pages;
    picApplyZone_ = parts.apply_zone;
    cmdApply_ = parts.apply;
    warning_ = parts.warning;
    lvMacros_ = parts.macros;
    lvRecipient_ = parts.recipients;
    // The widget pointers above are assigned first: the page's controls run their handlers on
    // programmatic changes too, and those reach cmdApply_ and warning_ without a null test.
    comm_page_ = std::make_unique<CommPage>(
        picPages_->widget(kCommPage),
        CommPage::Handlers{[this] { setDirty(true); }, [this] { ShowStartupWarning(true); },
                           [this] { cmdRestoreCommDefault_Click(); }, [this] { cmdRestoreGpibDefault_Click(); },
                           [this] { cmdRestoreRS232Default_Click(); }});
    // Builds the pages at index 3 and 4, which differ only in index, design and restore routine;
    // dirty flag, failure record and message box are wired alike.
    auto settings_page = [this](int page, const SettingsPageDesign& design, std::function<void()> restore) {
        return std::make_unique<SettingsPage>(
            picPages_->widget(page), design,
            SettingsPage::Handlers{[this] { setDirty(true); }, std::move(restore),
                                   [this](const Failure& failure, std::string_view procedure) {
                                       RecordFailure(failure, procedure);
                                   },
                                   [this](const std::string& text) { ShowMessage(text.c_str(), MB_ICONEXCLAMATION | MB_OK); }});
    };
    servers_page_ = new ServersPage(picPages_->widget(0), lvRecipient_, [this] { setDirty(true); });
    macros_page_ = new MacrosPage(picPages_->widget(2), lvMacros_,
                                  [this](const char* question) { ShowMessage(question, MB_YESNO | MB_ICONINFORMATION); });
    for (int index = 0; index < 2; ++index) {
        QObject::connect(parts.support_links[index], &QLabel::linkActivated, this,
                         [this, index] { lblInetSupport_Click(index); });
    }
    monitoring_page_ = settings_page(3, MonitoringDesign(), [this] { cmdRestoreMonDefault_Click(); });
    msgex_page_ = settings_page(4, MsgExDesign(), [this] { cmdRestoreMsgDefault_Click(); });
    QObject::connect(cmdApply_, &QPushButton::clicked, this, [this] { ApplyChanges(); });
    AppSideMenu1_->onHelp([] { url_opener(QUrl::fromLocalFile(ProgramFile("Bayorin.chm"))); });
    AppSideMenu1_->onExit([this] { close(); });
    FitWindow(client, parts);
    // The client's minimum size becomes the window's fixed size, so the user cannot resize it.
    // TranslateWindow repeats this after the texts have changed.
    setFixedSize(client->minimumSize());
    OrderTabStops(client);
}

// A log that cannot take the record loses it: the handler that records
// has nobody to pass the failure on to.
void frmMain::RecordFailure(const Failure& failure, std::string_view procedure) const {
    try {
        // The procedure "UpdateAfterFormLoad" is recorded under the tag
        // "{Bayorin:frmMain:UpdateAfterFormLoad}".
        m_oLog->LogAndDebug(kError, failure.number, failure.description, true, std::string("frmMain:") += procedure);
    } catch (const Failure&) {
    }
}

void frmMain::ShowMessage(const char* text, UINT type) const {
    MessageBoxA(nullptr, text, kAppTitle, type);
    // The dialog wants a non-const parent, while this method is const so that const callers can
    // use it; hence the cast.
    if (interactive) QMessageBox::warning(const_cast<frmMain*>(this), kAppTitle, text);
}

// InitializeLindrel handles its own failures, so UpdatePages is reached even when no settings
// object was bound. A failure thrown by FormLoad, by contrast, skips both the binding and the
// refresh.
void frmMain::UpdateAfterFormLoad() {
    try {
        FormLoad();
        setCursor(Qt::WaitCursor);
        InitializeLindrel();
        unsetCursor();
        UpdatePages();
    } catch (const Failure& failure) {
        // The failure may have come while the wait cursor was set; unsetting a cursor that was not
        // set does no harm.
        unsetCursor();
        RecordFailure(failure, "UpdateAfterFormLoad");
    }
}

void frmMain::FormLoad() {
    if (loaded_) return;
    // Set before the work, so a load that fails part-way is not repeated by a later call.
    loaded_ = true;
    // An identifier of 0 means no stub is made, and then no end-session question reaches this
    // window through it.
    if (app_id_ != 0) {
        m_oAppStub = std::make_unique<outside::vesk::VeskOrbeltAppStub>(
            [this](outside::vesk::EndSessionAnswer& answer) { m_oAppStub_QueryEndSession(answer); });
        m_oLog->DebugMsg("Stub Created in Bayorin");
        // winId makes Qt create the native window if there is none yet, so the stub gets a real
        // handle.
        m_oAppStub->initialise(app_id_, static_cast<LONG>(winId()));
        m_oLog->DebugMsg("Stub initialized in Bayorin");
    }
    CComPtr<VeskLib::IUserInterface> ui;
    // Failures from here to the translation step leave FormLoad and are recorded by
    // UpdateAfterFormLoad.
    Check(outside::vesk::CreateUserInterface(&ui));
    LONG appearance = 0;
    Check(ui->get_Appearance(&appearance));
    AppSideMenu1_->setAppearance(appearance);
    hhTop_->setAppearance(appearance);
    PlacePages(picPages_);
    picPages_->setCurrentIndex(kCommPage);
    picPages_->widget(kCommPage)->setEnabled(true);
    // The lists need their entries before UpdatePages selects positions in them, so they are
    // filled during the load.
    comm_page_->BuildLists(*m_oLog);
    FlatListViewHeader(lvMacros_);
    FlatListViewHeader(lvRecipient_);
    // From here on a failing step is skipped.
    try {
        TranslateWindow(*ui);
    } catch (const Failure&) {
    }
}

void frmMain::TranslateWindow(VeskLib::IUserInterface& ui) {
    BSTR folder = nullptr;
    Check(ui.get_DictionaryFolder(&folder));
    const std::string windows_folder = com::to_utf8(com::bstr_view(folder));
    // The caller owns the returned string; it is freed only after its text has been copied.
    SysFreeString(folder);
    // Both "D:\Dict" and "D:\Dict\" lead to "D:\Dict\Bayorin.mld".
    const std::string path = windows_folder + (windows_folder.ends_with('\\') ? "" : "\\") + "Bayorin.mld";
    const auto file = win::map_path(path);
    // A dictionary that does not parse counts as missing.
    if (!file || !ulvoDict.setFileName(QString::fromStdString(file->string()))) {
        m_oLog->LogAndDebug(kWarning, 0, "The dictionary file \"" + path + "\" cannot be found!", true, "");
        // Leaving here keeps the captions and the layout that Build made.
        return;
    }
    LONG language = 0;
    Check(ui.get_Language(&language));
    ulvoDict.setCurrentLanguage(language);
    ulvoTrans.TranslateWindow(this);
    // The tab numbers are those ChooseTab understands: 1 for communication, 2 for About.
    AppSideMenu1_->setTabCaption(1, ulvoDict.Translate("Communication"));
    AppSideMenu1_->setTabCaption(2, ulvoDict.Translate("About"));
    AppSideMenu1_->setHelpCaption(ulvoDict.Translate("Help"));
    AppSideMenu1_->setExitCaption(ulvoDict.Translate("Exit"));
    // The translated texts take the room they need.
    FitWindow(centralWidget(), WindowParts{AppSideMenu1_, hhTop_, hhTopCaption_, picPages_, picApplyZone_, cmdApply_,
                                           warning_, lvMacros_, lvRecipient_, {}});
    PlacePages(picPages_);
    setFixedSize(centralWidget()->minimumSize());
}

void frmMain::FlatListViewHeader(QTreeWidget* list_view) {
    if (QHeaderView* header = list_view->header()) header->setSectionsClickable(false);
}

// A failure is shown to the operator and recorded, but not passed on. Interfaces obtained before
// the failure stay in their members, so Bound() tells only that the settings object answered the
// first query, not that the later steps succeeded.
void frmMain::InitializeLindrel() {
    m_oLog->DebugMsg("Initialization of Lindrel");
    try {
        Check(CoGetObject(kExecutiveName, nullptr, MorvaneLib::IKvTelemand::iid,
                          reinterpret_cast<void**>(&m_oTelemand)));
        CComPtr<IUnknown> settings;
        Check(m_oTelemand->get_ConfigObject(&settings));
        BindSettings(settings);
    } catch (const Failure& failure) {
        ShowMessage(kBindFailedText, MB_ICONEXCLAMATION | MB_OK);
        RecordFailure(failure, "InitializeLindrel");
    }
}

void frmMain::BindSettings(IUnknown* settings) {
    // Use turns an empty pointer into failure 91 instead of a call through null.
    Check(Use(settings)->QueryInterface(LINDRELLib::IKvSubsystemConfig::iid, reinterpret_cast<void**>(&m_oLindrel)));
    Advise();
    Check(m_oLindrel.QueryInterface(&m_oGpibConfig));
    Check(m_oLindrel.QueryInterface(&m_oCommConfig));
    Check(m_oLindrel.QueryInterface(&m_oRs232Config));
    Check(m_oLindrel.QueryInterface(&m_oMonitoringConfig));
    Check(m_oLindrel.QueryInterface(&m_oMsgExConfig));
    // Load follows Advise, so a change event raised while loading already finds the subscription
    // in place.
    Check(m_oLindrel->Load());
}

// The settings object's events; an object without them still serves the
// pages, so a refused subscription is not a failed binding.
void frmMain::Advise() {
    CComPtr<IConnectionPointContainer> container;
    CComPtr<IConnectionPoint> point;
    if (FAILED(m_oLindrel.QueryInterface(&container)) ||
        FAILED(container->FindConnectionPoint(LINDRELLib::_ILindrelObjectEvents::iid, &point))) {
        return;
    }
    CComPtr<LindrelEvents> sink;
    if (FAILED(LindrelEvents::CreateInstance(&sink.p, this, [this] { m_oLindrel_ConfigChanged(); }))) return;
    // events_ is filled only when the subscription succeeded, so a non-empty events_ means that
    // events_cookie_ is valid; Unadvise relies on this.
    if (SUCCEEDED(point->Advise(sink->GetUnknown(), &events_cookie_))) events_ = sink;
}

// The sink is detached first: a call already arriving posts nothing more.
void frmMain::Unadvise() {
    if (!events_) return;
    events_->Detach();
    // The connection point is not kept but looked up again from m_oLindrel. If the lookup fails,
    // the window's reference to the sink is released all the same.
    CComPtr<IConnectionPointContainer> container;
    CComPtr<IConnectionPoint> point;
    if (SUCCEEDED(m_oLindrel.QueryInterface(&container)) &&
        SUCCEEDED(container->FindConnectionPoint(LINDRELLib::_ILindrelObjectEvents::iid, &point))) {
        point->Unadvise(events_cookie_);
    }
    events_.Release();
}

void frmMain::m_oLindrel_ConfigChanged() {
    // The refresh reloads the pages from the object, so edits not yet applied are replaced and the
    // dirty flag is cleared.
    Guarded("m_oLindrel_ConfigChanged", [this] { UpdatePages(); });
}

// Every page shows the settings it edits, the pages the side menu does not
// offer too (their pictures are the only way to see them).
void frmMain::UpdatePages() {
    comm_page_->UpdateCommPage(Settings(), *m_oLog);
    // Both interfaces are empty when the binding failed before reaching them; their pages are then
    // left as they are.
    if (m_oMonitoringConfig) UpdateMonitoringPage();
    if (m_oMsgExConfig) UpdateMsgExPage();
    // Filling the controls runs their change handlers, which set the dirty flag and may show the
    // warning. Both are therefore reset last; done earlier, a plain refresh would look like an
    // edit.
    setDirty(false);
    ShowStartupWarning(false);
}

// Catches only Failure; any other exception passes through. Callers that ignore the result go on
// to their next step whatever happened in this one.
template <class F>
bool frmMain::Guarded(std::string_view procedure, F step) {
    try {
        step();
        return true;
    } catch (const Failure& failure) {
        RecordFailure(failure, procedure);
        return false;
    }
}

// Nothing is saved when writing the page fails, and the flag is cleared
// only after a successful save; either failure is told once.
void frmMain::ApplyChanges() {
    Failure failed{0, ""};
    // Records the failure and also keeps it for the message below. As the second step runs only
    // after the first has succeeded, at most one failure is ever kept.
    auto step = [&](auto action) {
        try {
            action();
            return true;
        } catch (const Failure& failure) {
            failed = failure;
            RecordFailure(failure, "ApplyChanges()");
            return false;
        }
    };
    if (step([this] { comm_page_->ApplyChangesToComm(Settings(), *m_oLog); }) &&
        step([this] { Check(Use(m_oLindrel)->Save()); })) {
        setDirty(false);
        return;
    }
    // An empty member means the binding at start-up failed, and there is no
    // binding later: the operator needs the executive and a new start.
    const std::string cause = failed.number == kObjectNotSet ? kNoExecutiveBound : failed.description;
    const std::string text = "The settings were not saved: " + cause;
    ShowMessage(text.c_str(), MB_ICONEXCLAMATION | MB_OK);
}

void frmMain::cmdRestoreCommDefault_Click() {
    m_oLog->DebugMsg("Restoring default communication configuration");
    constexpr char kLabel[] = "cmdRestoreCommDefault_Click()";
    Guarded(kLabel, [this] { Check(Use(m_oCommConfig)->RestoreCommDefaults()); });
    // Guarded separately from the restore, so the page shows the object's current values even when
    // the restore failed.
    Guarded(kLabel, [this] { UpdatePages(); });
    // Has to come after UpdatePages, which clears the flag; in the other order Apply would stay
    // disabled after the restore.
    setDirty(true);
}

void frmMain::cmdRestoreGpibDefault_Click() {
    // Restore and refresh form one step, so the panel is not refilled when the restore fails.
    // Nothing here sets the dirty flag directly; that is left to the handlers of the controls the
    // refresh changes.
    RestorePanel("Restoring default GPIB parameters", "cmdRestoreGpibDefault_Click()", [this] {
        Check(Use(m_oGpibConfig)->RestoreGpibDefaults());
        comm_page_->UpdateGpibPanel(*m_oGpibConfig, *m_oLog);
    });
}

void frmMain::cmdRestoreRS232Default_Click() {
    RestorePanel("Restoring default RS-232C parameters", "cmdRestoreRS232Default_Click()", [this] {
        Check(Use(m_oRs232Config)->RestoreRs232Defaults());
        comm_page_->UpdateRs232Panel(*m_oRs232Config, *m_oLog);
    });
}

void frmMain::UpdateMonitoringPage() { monitoring_page_->Load(m_oMonitoringConfig); }
// ApplyChanges does not call this or ApplyChangesToMsgEx: it writes the communication page only.
void frmMain::ApplyChangesToMonitor() { monitoring_page_->Apply(m_oMonitoringConfig); }
void frmMain::UpdateMsgExPage() { msgex_page_->Load(m_oMsgExConfig); }
void frmMain::ApplyChangesToMsgEx() { msgex_page_->Apply(m_oMsgExConfig); }

// Each step is guarded by itself, so one failure does not stop the next. With nothing bound,
// restore and save each record number 91 and the refresh still runs. Unlike the communication
// restore, this leaves the dirty flag clear after a successful refresh, as the save has already
// been attempted.
template <class F>
void frmMain::RestoreAndSave(std::string_view procedure, F restore) {
    Guarded(procedure, restore);
    Guarded(procedure, [this] { Check(Use(m_oLindrel)->Save()); });
    Guarded(procedure, [this] { UpdatePages(); });
}

void frmMain::cmdRestoreMonDefault_Click() {
    m_oLog->DebugMsg("Restoring default monitoring parameters");
    RestoreAndSave("cmdRestoreMonDefault_Click()",
                   [this] { Check(Use(m_oMonitoringConfig)->RestoreMonitoringDefaults()); });
}

void frmMain::cmdRestoreMsgDefault_Click() {
    RestoreAndSave("cmdRestoreMsgDefault_Click()", [this] { Check(Use(m_oMsgExConfig)->RestoreMsgExchangeDefaults()); });
}

template <class F>
void frmMain::RestorePanel(const char* message, std::string_view procedure, F restore) {
    m_oLog->DebugMsg(message);
    Guarded(procedure, restore);
    // Shown whether or not the restore succeeded, since Guarded's result is not used.
    ShowStartupWarning(true);
}

// The only place that writes m_bDirty, so the flag and the Apply button change together.
void frmMain::setDirty(bool bState) {
    m_bDirty = bState;
    cmdApply_->setEnabled(bState);
}

void frmMain::ShowStartupWarning(bool bShow) { warning_->setVisible(bShow); }

// Answers true whatever the dirty flag says; unsaved edits do not hold up the end of the session.
void frmMain::m_oAppStub_QueryEndSession(outside::vesk::EndSessionAnswer& pAnswer) { pAnswer.put_Answer(true); }

// Tab 2, for example, sets the About caption, hides Apply, shows page 5, enables it and disables
// pages 0 and 1. Numbers other than 1 and 2 change nothing.
void frmMain::ChooseTab(int tab) {
    if (tab != 1 && tab != 2) return;
    const bool comm = tab == 1;
    hhTopCaption_->setText(ulvoDict.Translate(comm ? "Communication Settings" : "About VI Vozided..."));
    cmdApply_->setVisible(comm);
    picPages_->setCurrentIndex(comm ? kCommPage : kAboutPage);
    // Reads the current index, so it must run after the page switch. Page 0 is never current here
    // and is thus always disabled.
    for (int page : {0, kCommPage, kAboutPage}) {
        picPages_->widget(page)->setEnabled(page == picPages_->currentIndex());
    }
}

}  // namespace quor::config_utility
