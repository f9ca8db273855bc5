#include "tools/config_utility/comm_page.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "tools/config_utility/check_box.h"
#include "tools/config_utility/failure.h"
#include "tools/config_utility/port_probe.h"
#include "tools/config_utility/window_layout.h"

namespace quor::config_utility {

namespace {

constexpr int kGpibPanel = 0;
constexpr int kRs232Panel = 1;

struct ListSpec {
    const char* name;
    const char* label;
    int panel;
    int column;
    int row;
    int selected;  // after building
    LONG offset;   // stored value = position + offset
    bool enabled;
    bool warns;  // its change also shows the start-up warning
};

// In the order BuildLists fills them (the CommList order).
constexpr ListSpec kLists[kCommListCount] = {
    {"cboGpibBoardIndex", "GPIB Board:", kGpibPanel, 0, 0, 0, 0, true, true},
    {"cboGpibPrimaryAddr", "Primary Address:", kGpibPanel, 0, 1, 1, 0, true, true},
    {"cboGpibBusTimeout", "Bus Timing:", kGpibPanel, 0, 2, 0, 0, true, true},
    {"cboEOS", "EOS Character:", kRs232Panel, 1, 1, 1, 0, true, false},
    {"cboGpibESOW", "End Sequence On Write:", kGpibPanel, 0, 3, 1, 0, true, true},
    {"cboFlowCtrl", "Flow Control:", kRs232Panel, 1, 0, 0, 0, false, false},
    {"cboBaudRate", "Baud Rate:", kRs232Panel, 0, 1, 5, 3, true, false},
    {"cboDataBits", "Data Bits:", kRs232Panel, 0, 2, 3, 5, false, false},
    {"cboStopBits", "Stop Bits:", kRs232Panel, 0, 3, 0, 0, false, false},
    {"cboParity", "Parity:", kRs232Panel, 0, 4, 0, 0, false, false},
};

QStringList Entries(CommList list) {
    switch (list) {
    case kGpibBoard: return {"GPIB0", "GPIB1", "GPIB2", "GPIB3"};
    case kPrimaryAddress: {
        QStringList numbers;
        for (int address = 0; address <= 30; ++address) numbers << QString::number(address);
        return numbers;
    }
    case kBusTiming: return {"350 ns", "500 ns", "1100 ns"};
    case kEos: return {"LF (10)", "CR-LF (13-10)"};
    case kWriteEnd: return {"Last Write EOS & EOI", "Last Write EOI"};
    case kFlowControl: return {"None", "RTS/CTS", "DTR/DSR", "XOn/XOff"};
    case kBaudRate: return {"9600", "14400", "19200", "38400", "57600", "115200"};
    case kDataBits: return {"5", "6", "7", "8"};
    case kStopBits: return {"1", "1.5", "2"};
    case kParity: return {"None", "Odd", "Even", "Mark", "Space"};
    case kCommListCount: break;
    }
    return {};
}

// The type options: caption, stored type, panel index, panel caption.
struct TypeSpec {
    const char* caption;
    LINDRELLib::ECommType type;
    int panel;
    const char* panel_caption;
    int panel_height;
};
constexpr TypeSpec kTypes[4] = {
    {"GPIB", LINDRELLib::COMM_GPIB, 0, "GPIB Settings", 2505},
    {"ActiveX", LINDRELLib::COMM_ACTIVEX, 2, "ActiveX Settings", 945},
    {"RS-232", LINDRELLib::COMM_RS232, 1, "RS-232 Settings", 2610},
    {"Data Socket", LINDRELLib::COMM_DATASOCKET, 3, "Data Socket Settings", 945},
};

constexpr const char* kStartupCaptions[2] = {"Local", "Remote"};
constexpr const char* kStartupDescriptions[2] = {
    "Instruments will not be started at YVS Manager/Wrenfold 6 startup.",
    "All instruments will be started at YVS Manager/Wrenfold 6 startup.",
};

QRect Twips(int left, int top, int width, int height) {
    return {Pixels(left), Pixels(top), Pixels(width), Pixels(height)};
}

int PortNumber(const QString& entry) {
    int digits = 3;
    while (digits < entry.size() && entry[digits].isDigit()) ++digits;
    return entry.startsWith("COM") ? entry.mid(3, digits - 3).toInt() : 0;
}

}  // namespace

CommPage::CommPage(QWidget* page, Handlers handlers) : handlers_(std::move(handlers)) { Layout(page); }

void CommPage::Layout(QWidget* page) {
    auto* fraComm = new QGroupBox("Communication Type", page);
    fraComm->setObjectName("fraComm");
    fraComm->setGeometry(Twips(105, 60, 1800, 1860));
    for (int i = 0; i < 4; ++i) {
        auto* option = new QRadioButton(kTypes[i].caption, fraComm);
        option->setObjectName(QString("optCommType_%1").arg(i));
        option->setGeometry(Twips(150, 300 + 360 * i, 1500, 300));
        option->setChecked(i == 0);  // the design's selection, before the handler
        QObject::connect(option, &QRadioButton::toggled, option, [this, i](bool on) {
            if (!on) return;
            handlers_.changed();
            handlers_.show_warning();
            DisplayCommPanel(i);
        });
        optCommType_[static_cast<std::size_t>(i)] = option;
    }
    optCommType_[3]->hide();
    optCommType_[3]->setEnabled(false);

    auto* fraStartRemote = new QGroupBox("Platform Startup", page);
    fraStartRemote->setObjectName("fraStartRemote");
    fraStartRemote->setGeometry(Twips(2010, 60, 3500, 1860));
    for (int i = 0; i < 2; ++i) {
        auto* option = new QRadioButton(kStartupCaptions[i], fraStartRemote);
        option->setObjectName(QString("optLocalRemote_%1").arg(i));
        option->setGeometry(Twips(150, 300 + 780 * i, 3200, 300));
        auto* description = new QLabel(kStartupDescriptions[i], fraStartRemote);
        description->setObjectName(QString("lblLocalRemote_%1").arg(i));
        description->setWordWrap(true);
        description->setGeometry(Twips(450, 600 + 780 * i, 2950, 420));
        option->setChecked(i == 0);
        QObject::connect(option, &QRadioButton::toggled, option, [this](bool on) {
            if (!on) return;
            handlers_.changed();
            handlers_.show_warning();
        });
        optLocalRemote_[static_cast<std::size_t>(i)] = option;
    }

    cmdRestoreCommDefault_ = new QPushButton("Restore Default Settings", page);
    cmdRestoreCommDefault_->setObjectName("cmdRestoreCommDefault");
    cmdRestoreCommDefault_->setGeometry(Twips(5600, 120, 2305, 420));
    QObject::connect(cmdRestoreCommDefault_, &QPushButton::clicked, page, [this] { handlers_.restore_comm(); });

    for (int i = 0; i < 4; ++i) {
        const TypeSpec& type = *std::find_if(std::begin(kTypes), std::end(kTypes), [i](const TypeSpec& t) { return t.panel == i; });
        auto* panel = new QGroupBox(type.panel_caption, page);
        panel->setObjectName(QString("fraCommSettings_%1").arg(i));
        panel->setGeometry(Twips(i == 0 ? 105 : -10000, 2040, 7800, type.panel_height));
        panel->hide();
        panel->setEnabled(false);
        if (i >= 2) (new QLabel("No settings required.", panel))->setGeometry(Twips(240, 420, 4000, 300));
        fraCommSettings_[static_cast<std::size_t>(i)] = panel;
    }
    for (int list = 0; list < kCommListCount; ++list) {
        const ListSpec& spec = kLists[list];
        QGroupBox* panel = fraCommSettings_[static_cast<std::size_t>(spec.panel)];
        const int left = 240 + 3840 * spec.column;
        (new QLabel(spec.label, panel))->setGeometry(Twips(left, 360 + 420 * spec.row, 1800, 300));
        auto* box = new QComboBox(panel);
        box->setObjectName(spec.name);
        box->setGeometry(Twips(left + 1800, 330 + 420 * spec.row, 1800, 330));
        box->setEnabled(spec.enabled);
        QObject::connect(box, &QComboBox::currentIndexChanged, box, [this, warns = spec.warns](int) {
            handlers_.changed();
            if (warns) handlers_.show_warning();
        });
        lists_[static_cast<std::size_t>(list)] = box;
    }
    cboCommPort_ = new QComboBox(fraCommSettings_[kRs232Panel]);
    cboCommPort_->setObjectName("cboCommPort");
    (new QLabel("Comm. Port:", fraCommSettings_[kRs232Panel]))->setGeometry(Twips(240, 360, 1800, 300));
    cboCommPort_->setGeometry(Twips(2040, 330, 1800, 330));
    QObject::connect(cboCommPort_, &QComboBox::currentIndexChanged, cboCommPort_, [this](int) { handlers_.changed(); });

    chkGPIBHS488_ = new CheckBox("High Speed 488", fraCommSettings_[kGpibPanel]);
    chkGPIBHS488_->setObjectName("chkGPIBHS488");
    chkGPIBHS488_->setGeometry(Twips(240, 2040, 2400, 300));
    QObject::connect(chkGPIBHS488_, &QCheckBox::stateChanged, chkGPIBHS488_, [this](int) {
        handlers_.changed();
        handlers_.show_warning();
    });
    cmdRestoreGpibDefault_ = new QPushButton("Default GPIB Settings", fraCommSettings_[kGpibPanel]);
    cmdRestoreGpibDefault_->setObjectName("cmdRestoreGpibDefault");
    cmdRestoreGpibDefault_->setGeometry(Twips(5700, 300, 1905, 420));
    QObject::connect(cmdRestoreGpibDefault_, &QPushButton::clicked, page, [this] { handlers_.restore_gpib(); });
    cmdRestoreRS232Default_ = new QPushButton("Default RS-232 Settings", fraCommSettings_[kRs232Panel]);
    cmdRestoreRS232Default_->setObjectName("cmdRestoreRS232Default");
    cmdRestoreRS232Default_->setGeometry(Twips(5700, 2040, 1905, 420));
    QObject::connect(cmdRestoreRS232Default_, &QPushButton::clicked, page, [this] { handlers_.restore_rs232(); });
}

void CommPage::BuildLists(const CCommonLog& log) {
    log.DebugMsg("Building lists");
    for (int list = 0; list < kCommListCount; ++list) {
        QComboBox* box = lists_[static_cast<std::size_t>(list)];
        box->clear();
        box->addItems(Entries(static_cast<CommList>(list)));
        box->setCurrentIndex(kLists[list].selected);
    }
    cboCommPort_->clear();
    for (int port = 1; port <= 4; ++port) {
        const std::string name = ProbePort(log, port);
        if (!name.empty()) cboCommPort_->addItem(QString::fromStdString(name));
    }
    if (cboCommPort_->count() > 0) cboCommPort_->setCurrentIndex(0);
}

void CommPage::DisplayCommPanel(int option) {
    const int shown = option == 1 ? 2 : option == 2 ? 1 : option;
    for (int i = 0; i < 4; ++i) {
        QGroupBox* panel = fraCommSettings_[static_cast<std::size_t>(i)];
        panel->setVisible(i == shown);
        panel->setEnabled(i == shown);
        panel->move(Pixels(105), panel->y());
    }
}

void CommPage::UpdateCommPage(const CommSettings& settings, const CCommonLog& log) {
    LINDRELLib::ECommType type{};
    Check(Use(settings.comm)->get_ActiveType(&type));
    int option = 0;
    for (int i = 0; i < 4; ++i) {
        if (kTypes[i].type == type) option = i;
    }
    optCommType_[static_cast<std::size_t>(option)]->setChecked(true);
    DisplayCommPanel(option);
    VARIANT_BOOL auto_start = VARIANT_FALSE;
    Check(settings.comm->get_AutoStart(&auto_start));
    // The two options are exclusive: selecting one clears the other.
    optLocalRemote_[auto_start != VARIANT_FALSE ? 1 : 0]->setChecked(true);
    UpdateGpibPanel(*Use(settings.gpib), log);
    UpdateRs232Panel(*Use(settings.rs232), log);
}

// A stored value that no entry stands for leaves the list without a
// selection, is told once in a warning, and is written back unchanged.
void CommPage::SetPosition(CommList list, LONG stored, const char* property, const CCommonLog& log) {
    QComboBox* box = lists_[list];
    const LONG position = stored - kLists[list].offset;
    const bool mapped = position >= 0 && position < box->count();
    box->setCurrentIndex(mapped ? static_cast<int>(position) : -1);
    unmapped_shown_[list] = !mapped;
    unmapped_[list] = stored;
    if (!mapped) {
        log.LogAndDebug(kWarning, 0,
                        std::string(property) + " holds " + std::to_string(stored) + ", which no entry stands for",
                        true, "");
    }
}

LONG CommPage::Stored(CommList list) const {
    const int position = lists_[list]->currentIndex();
    if (position < 0 && unmapped_shown_[list]) return unmapped_[list];
    return position + kLists[list].offset;
}

void CommPage::UpdateGpibPanel(LINDRELLib::IKvGpibConfig& gpib, const CCommonLog& log) {
    LONG board = 0, address = 0;
    LINDRELLib::EBusTiming timing{};
    LINDRELLib::EGpibWriteEnd write_end{};
    VARIANT_BOOL high_speed = VARIANT_FALSE;
    Check(gpib.get_BoardIndex(&board));
    SetPosition(kGpibBoard, board, "BoardIndex", log);
    Check(gpib.get_PrimaryAddress(&address));
    SetPosition(kPrimaryAddress, address, "PrimaryAddress", log);
    Check(gpib.get_BusTiming(&timing));
    SetPosition(kBusTiming, timing, "BusTiming", log);
    Check(gpib.get_EndSequenceOnWrite(&write_end));
    SetPosition(kWriteEnd, write_end, "EndSequenceOnWrite", log);
    Check(gpib.get_HighSpeed488(&high_speed));
    chkGPIBHS488_->setCheckState(high_speed != VARIANT_FALSE ? Qt::Checked : Qt::Unchecked);
}

void CommPage::UpdateRs232Panel(LINDRELLib::IKvRs232Config& rs232, const CCommonLog& log) {
    BYTE port = 0;
    Check(rs232.get_ComPort(&port));
    cboCommPort_->setCurrentIndex(-1);
    for (int i = 0; i < cboCommPort_->count(); ++i) {
        if (PortNumber(cboCommPort_->itemText(i)) == port) {
            cboCommPort_->setCurrentIndex(i);
            break;
        }
    }
    if (cboCommPort_->currentIndex() < 0) {
        cboCommPort_->addItem(QString("COM%1 (Not available)").arg(port));
        cboCommPort_->setCurrentIndex(cboCommPort_->count() - 1);
    }
    LINDRELLib::EBaudRate baud{};
    BYTE data_bits = 0;
    LINDRELLib::EStopBits stop{};
    LINDRELLib::EParity parity{};
    LINDRELLib::EFlowControlType flow{};
    LINDRELLib::EEosSequence eos{};
    Check(rs232.get_BaudRate(&baud));
    SetPosition(kBaudRate, baud, "BaudRate", log);
    Check(rs232.get_DataBits(&data_bits));
    SetPosition(kDataBits, data_bits, "DataBits", log);
    Check(rs232.get_StopBits(&stop));
    SetPosition(kStopBits, stop, "StopBits", log);
    Check(rs232.get_Parity(&parity));
    SetPosition(kParity, parity, "Parity", log);
    Check(rs232.get_FlowControlType(&flow));
    SetPosition(kFlowControl, flow, "FlowControlType", log);
    Check(rs232.get_EosSequence(&eos));
    SetPosition(kEos, eos, "EosSequence", log);
}

int CommPage::SelectedType() const {
    for (int i = 0; i < 4; ++i) {
        if (optCommType_[static_cast<std::size_t>(i)]->isChecked()) return i;
    }
    return -1;
}

void CommPage::ApplyChangesToComm(const CommSettings& settings, const CCommonLog& log) {
    const int option = SelectedType();
    Check(Use(settings.comm)->put_ActiveType(option < 0 ? LINDRELLib::COMM_DEBUG : kTypes[option].type));
    static constexpr const char* kTypeTraces[] = {"Comm Type: GPIB", "Comm Type: ActiveX", "Comm Type: RS-232",
                                                  "Comm Type: DataSocket"};
    if (option >= 0) log.DebugMsg(kTypeTraces[option]);
    Check(settings.comm->put_AutoStart(optLocalRemote_[1]->isChecked() ? VARIANT_TRUE : VARIANT_FALSE));

    LINDRELLib::IKvGpibConfig& gpib = *Use(settings.gpib);
    Check(gpib.put_BoardIndex(Stored(kGpibBoard)));
    Check(gpib.put_PrimaryAddress(Stored(kPrimaryAddress)));
    Check(gpib.put_BusTiming(static_cast<LINDRELLib::EBusTiming>(Stored(kBusTiming))));
    Check(gpib.put_EndSequenceOnWrite(static_cast<LINDRELLib::EGpibWriteEnd>(Stored(kWriteEnd))));
    // A greyed box is not ticked: only the ticked state writes true.
    Check(gpib.put_HighSpeed488(chkGPIBHS488_->checkState() == Qt::Checked ? VARIANT_TRUE : VARIANT_FALSE));
    LONG board = 0, address = 0;
    LINDRELLib::EBusTiming timing{};
    Check(gpib.get_BoardIndex(&board));
    Check(gpib.get_PrimaryAddress(&address));
    Check(gpib.get_BusTiming(&timing));
    log.DebugMsg("GPIB" + std::to_string(board) + ": Addr=" + std::to_string(address) +
                 ", Bus=" + std::to_string(static_cast<LONG>(timing)));

    LINDRELLib::IKvRs232Config& rs232 = *Use(settings.rs232);
    Check(rs232.put_BaudRate(static_cast<LINDRELLib::EBaudRate>(Stored(kBaudRate))));
    if (cboCommPort_->currentIndex() >= 0) {
        Check(rs232.put_ComPort(static_cast<BYTE>(PortNumber(cboCommPort_->currentText()))));
    }
    Check(rs232.put_DataBits(static_cast<BYTE>(Stored(kDataBits))));
    Check(rs232.put_StopBits(static_cast<LINDRELLib::EStopBits>(Stored(kStopBits))));
    Check(rs232.put_Parity(static_cast<LINDRELLib::EParity>(Stored(kParity))));
    Check(rs232.put_FlowControlType(static_cast<LINDRELLib::EFlowControlType>(Stored(kFlowControl))));
    Check(rs232.put_EosSequence(static_cast<LINDRELLib::EEosSequence>(Stored(kEos))));
    BYTE port = 0;
    LINDRELLib::EBaudRate baud{};
    Check(rs232.get_ComPort(&port));
    Check(rs232.get_BaudRate(&baud));
    log.DebugMsg("RS-232: COM" + std::to_string(port) + ", Baud=" + std::to_string(static_cast<LONG>(baud)));
}

}  // namespace quor::config_utility
