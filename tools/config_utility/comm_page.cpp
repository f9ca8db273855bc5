/*
 * Builds the communication page of the configuration window and moves settings between its widgets
 * and the configuration objects. The constructor lays out all widgets once; BuildLists then fills
 * the lists, UpdateCommPage loads the stored settings into them, and ApplyChangesToComm writes
 * them back. The lists must be filled before a load, because a stored value is checked against the
 * entries present. Two tables, kLists and kTypes, tie positions on the screen to stored values,
 * and a value without an entry is kept aside from load to write. Changes reach the owner through
 * the handlers, whether the user or the program made them.
 */
#include "tools/config_utility/comm_page.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "tools/config_utility/check_box.h"
#include "tools/config_utility/failure.h"
#include "tools/config_utility/port_probe.h"
#include "tools/config_utility/window_layout.h"

namespace quor::config_utility {

namespace {

// Panel numbers index fraCommSettings_ and the stack. They are not option numbers: RS-232 is
// option 2 but panel 1.
constexpr int kGpibPanel = 0;
constexpr int kRs232Panel = 1;

// One row for each CommList value, found by using that value as the index, so the rows must keep
// the order of the enumeration.
struct ListSpec {
    const char* name;
    const char* label;
    int panel;
    // Counts pairs of label and list, not grid columns: 1 puts the label in grid column 3 and the
    // list in 4.
    int column;
    int row;
    int selected;  // after building
    // Baud rates have offset 3, so "9600" at position 0 is stored as 3 and "115200" at position 5
    // as 8. Data bits have offset 5, so the stored number is the count itself: "8" at position 3
    // gives 3 + 5 = 8.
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

// The order of the entries is part of the stored format, since a value is position plus offset: an
// entry put in the middle would change the meaning of those after it. Layout uses the same texts
// to measure the lists before BuildLists fills them.
QStringList Entries(CommList list) {
    switch (list) {
    case kGpibBoard: return {"GPIB0", "GPIB1", "GPIB2", "GPIB3"};
    // Starts at 0 without gaps, so that with offset 0 the position is the address.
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
    // The count is no list and gives an empty result. Naming it instead of writing a default lets
    // a compiler warn when a new list has no case.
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
    // In the design's units, which Pixels converts; used as a minimum height, not a fixed one.
    int panel_height;
};
// The row number is the option number, used for optCommType_ and for kTypeTraces in
// ApplyChangesToComm; DisplayCommPanel repeats the step from option to panel. A reordering has to
// be made in all of these.
constexpr TypeSpec kTypes[4] = {
    {"GPIB", LINDRELLib::COMM_GPIB, 0, "GPIB Settings", 2505},
    {"ActiveX", LINDRELLib::COMM_ACTIVEX, 2, "ActiveX Settings", 945},
    {"RS-232", LINDRELLib::COMM_RS232, 1, "RS-232 Settings", 2610},
    {"Data Socket", LINDRELLib::COMM_DATASOCKET, 3, "Data Socket Settings", 945},
};

// Index 1, "Remote", stands for AutoStart true and index 0 for false, both when loading and when
// writing.
constexpr const char* kStartupCaptions[2] = {"Local", "Remote"};
constexpr const char* kStartupDescriptions[2] = {
    "Instruments will not be started at YVS Manager/Wrenfold 6 startup.",
    "All instruments will be started at YVS Manager/Wrenfold 6 startup.",
};

// Reads the number after "COM" and ignores what follows: for "COM12 (Not available)" the scan goes
// from index 3 to 5 and yields 12. Text without the prefix, or with no digit after it, yields 0.
int PortNumber(const QString& entry) {
    int digits = 3;
    while (digits < entry.size() && entry[digits].isDigit()) ++digits;
    return entry.startsWith("COM") ? entry.mid(3, digits - 3).toInt() : 0;
}

}  // namespace

// The widgets belong to the page through their Qt parents, while their signal handlers hold this
// object's address. It must therefore stay in place for as long as those widgets can send signals.
CommPage::CommPage(QWidget* page, Handlers handlers) : handlers_(std::move(handlers)) { Layout(page); }

// The page in the toolkit's layouts, sized from the font: the type and
// start-up frames side by side with the restore button at their right, and
// below them the shown type's panel. The design's sizes stay as floors, so
// that with the design's font the page looks as designed.
void CommPage::Layout(QWidget* page) {
    auto* fraComm = new QGroupBox("Communication Type", page);
    fraComm->setObjectName("fraComm");
    Floor(fraComm, Pixels(1800));
    auto* types = new QVBoxLayout(fraComm);
    for (int i = 0; i < 4; ++i) {
        auto* option = new QRadioButton(kTypes[i].caption, fraComm);
        option->setObjectName(QString("optCommType_%1").arg(i));
        option->setChecked(i == 0);  // the design's selection, before the handler
        // A change of selection toggles two buttons, the one going off and the one coming on.
        // Acting only on the latter reports the change once and shows the right panel.
        QObject::connect(option, &QRadioButton::toggled, option, [this, i](bool on) {
            if (!on) return;
            handlers_.changed();
            handlers_.show_warning();
            DisplayCommPanel(i);
        });
        types->addWidget(option);
        optCommType_[static_cast<std::size_t>(i)] = option;
    }
    types->addStretch();
    // The user cannot pick Data Socket, but its button stays in the array, so a stored
    // COMM_DATASOCKET can still be selected by UpdateCommPage and written back.
    optCommType_[3]->hide();
    optCommType_[3]->setEnabled(false);

    auto* fraStartRemote = new QGroupBox("Platform Startup", page);
    fraStartRemote->setObjectName("fraStartRemote");
    auto* startup = new QGridLayout(fraStartRemote);
    startup->setColumnMinimumWidth(0, Pixels(300));
    startup->setColumnStretch(1, 1);
    for (int i = 0; i < 2; ++i) {
        auto* option = new QRadioButton(kStartupCaptions[i], fraStartRemote);
        option->setObjectName(QString("optLocalRemote_%1").arg(i));
        auto* description = new QLabel(kStartupDescriptions[i], fraStartRemote);
        description->setObjectName(QString("lblLocalRemote_%1").arg(i));
        description->setWordWrap(true);
        // A wrapped text takes the frame's width, however narrow the font makes the frame.
        description->setMinimumWidth(Pixels(1500));
        // Each option takes two rows: Local is in rows 0 and 1, Remote in rows 2 and 3. Row 4
        // below them takes the spare height.
        startup->addWidget(option, 2 * i, 0, 1, 2);
        startup->addWidget(description, 2 * i + 1, 1);
        // Selected before the handler is connected, so that building the page does not count as a
        // change.
        option->setChecked(i == 0);
        QObject::connect(option, &QRadioButton::toggled, option, [this](bool on) {
            if (!on) return;
            handlers_.changed();
            handlers_.show_warning();
        });
        optLocalRemote_[static_cast<std::size_t>(i)] = option;
    }
    startup->setRowStretch(4, 1);

    cmdRestoreCommDefault_ = new QPushButton("Restore Default Settings", page);
    cmdRestoreCommDefault_->setObjectName("cmdRestoreCommDefault");
    Floor(cmdRestoreCommDefault_, Pixels(2305), Pixels(420));
    // The page only passes the request on; the owner supplies the defaults through the handler.
    QObject::connect(cmdRestoreCommDefault_, &QPushButton::clicked, page, [this] { handlers_.restore_comm(); });

    auto* top = new QHBoxLayout;
    top->addWidget(fraComm);
    top->addWidget(fraStartRemote, 1);
    auto* restore_column = new QVBoxLayout;
    restore_column->addSpacing(Pixels(60));
    restore_column->addWidget(cmdRestoreCommDefault_);
    restore_column->addStretch();
    top->addLayout(restore_column);
    auto* rows = new QVBoxLayout(page);
    rows->setContentsMargins(Pixels(105), Pixels(60), Pixels(105), Pixels(60));
    rows->addLayout(top);

    // The four panels share one place; the stack shows one at a time and
    // makes room for the largest.
    panels_ = new QStackedLayout;
    rows->addLayout(panels_);
    std::array<QGridLayout*, 4> grids{};
    for (int i = 0; i < 4; ++i) {
        // Searches by panel number because the table is in option order: panel 1 is found in row
        // 2, RS-232. The result is used without a check, so each number from 0 to 3 must occur in
        // kTypes.
        const TypeSpec& type = *std::find_if(std::begin(kTypes), std::end(kTypes), [i](const TypeSpec& t) { return t.panel == i; });
        auto* panel = new QGroupBox(type.panel_caption, page);
        panel->setObjectName(QString("fraCommSettings_%1").arg(i));
        Floor(panel, 0, Pixels(type.panel_height));
        // All panels start disabled; DisplayCommPanel enables the one it shows.
        panel->setEnabled(false);
        grids[static_cast<std::size_t>(i)] = new QGridLayout(panel);
        if (i >= 2) grids[static_cast<std::size_t>(i)]->addWidget(new QLabel("No settings required.", panel), 0, 0);
        // Settings use rows 0 to 4 at most, so the empty row 5 takes the spare height and keeps
        // them at the top.
        grids[static_cast<std::size_t>(i)]->setRowStretch(5, 1);
        panels_->addWidget(panel);
        fraCommSettings_[static_cast<std::size_t>(i)] = panel;
    }
    // A panel with no settings keeps its own height, as designed.
    for (int i = 2; i < 4; ++i) {
        QGroupBox* panel = fraCommSettings_[static_cast<std::size_t>(i)];
        // The larger of the design's height and what the label needs, so that a large font is not
        // cut off by the limit.
        panel->setMaximumHeight(std::max(panel->minimumHeight(), panel->layout()->totalMinimumSize().height()));
    }
    rows->addStretch();
    // Each list with its label in the panel's grid: two columns of pairs
    // (grid columns 0, 1 and 3, 4) with a stretching gap between them.
    // A list is filled only at the load: its widest entry is measured now.
    const auto pair = [&](int panel, int row, int column, const char* label, QComboBox* box,
                          const QStringList& entries) {
        QGroupBox* frame = fraCommSettings_[static_cast<std::size_t>(panel)];
        // Filling an empty box selects its first entry and clearing it drops the selection again.
        // Both would send currentIndexChanged, which is already connected for the lists made in
        // the loop below.
        const QSignalBlocker quiet(box);
        box->addItems(entries);
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // The width is set as a minimum, so it outlasts the clearing of the entries that were
        // measured.
        Floor(box, std::max(Pixels(1800), box->minimumSizeHint().width()));
        box->clear();
        grids[static_cast<std::size_t>(panel)]->addWidget(new QLabel(label, frame), row, 3 * column);
        grids[static_cast<std::size_t>(panel)]->addWidget(box, row, 3 * column + 1);
    };
    for (int list = 0; list < kCommListCount; ++list) {
        const ListSpec& spec = kLists[list];
        auto* box = new QComboBox(fraCommSettings_[static_cast<std::size_t>(spec.panel)]);
        box->setObjectName(spec.name);
        box->setEnabled(spec.enabled);
        // Runs on every change of the index, including those made by BuildLists and SetPosition.
        QObject::connect(box, &QComboBox::currentIndexChanged, box, [this, warns = spec.warns](int) {
            handlers_.changed();
            if (warns) handlers_.show_warning();
        });
        pair(spec.panel, spec.row, spec.column, spec.label, box, Entries(static_cast<CommList>(list)));
        lists_[static_cast<std::size_t>(list)] = box;
    }
    // Kept apart from the CommList lists because its entries depend on the machine: its value is
    // read from the entry's text, not from its position.
    cboCommPort_ = new QComboBox(fraCommSettings_[kRs232Panel]);
    cboCommPort_->setObjectName("cboCommPort");
    // Measured with the kind of text that UpdateRs232Panel adds for a port not in the list, which
    // is longer than a bare port name.
    pair(kRs232Panel, 0, 0, "Comm. Port:", cboCommPort_, {"COM4 (Not available)"});
    QObject::connect(cboCommPort_, &QComboBox::currentIndexChanged, cboCommPort_, [this](int) { handlers_.changed(); });

    for (QGridLayout* grid : {grids[kGpibPanel], grids[kRs232Panel]}) {
        grid->setColumnStretch(2, 1);
    }
    chkGPIBHS488_ = new CheckBox("High Speed 488", fraCommSettings_[kGpibPanel]);
    chkGPIBHS488_->setObjectName("chkGPIBHS488");
    grids[kGpibPanel]->addWidget(chkGPIBHS488_, 4, 0, 1, 2);
    QObject::connect(chkGPIBHS488_, &QCheckBox::stateChanged, chkGPIBHS488_, [this](int) {
        handlers_.changed();
        handlers_.show_warning();
    });
    cmdRestoreGpibDefault_ = new QPushButton("Default GPIB Settings", fraCommSettings_[kGpibPanel]);
    cmdRestoreGpibDefault_->setObjectName("cmdRestoreGpibDefault");
    Floor(cmdRestoreGpibDefault_, Pixels(1905), Pixels(420));
    // The right-hand pair of columns is free here, as all GPIB lists have column 0.
    grids[kGpibPanel]->addWidget(cmdRestoreGpibDefault_, 0, 4);
    QObject::connect(cmdRestoreGpibDefault_, &QPushButton::clicked, page, [this] { handlers_.restore_gpib(); });
    cmdRestoreRS232Default_ = new QPushButton("Default RS-232 Settings", fraCommSettings_[kRs232Panel]);
    cmdRestoreRS232Default_->setObjectName("cmdRestoreRS232Default");
    Floor(cmdRestoreRS232Default_, Pixels(1905), Pixels(420));
    // Row 4 is clear of the two lists in the right-hand columns, which take rows 0 and 1.
    grids[kRs232Panel]->addWidget(cmdRestoreRS232Default_, 4, 4);
    QObject::connect(cmdRestoreRS232Default_, &QPushButton::clicked, page, [this] { handlers_.restore_rs232(); });
}

// Signals are not blocked here, so the owner's handlers run while the lists fill. Clearing each
// list first lets the method be called again without doubling entries.
void CommPage::BuildLists(const CCommonLog& log) {
    log.DebugMsg("Building lists");
    for (int list = 0; list < kCommListCount; ++list) {
        QComboBox* box = lists_[static_cast<std::size_t>(list)];
        box->clear();
        box->addItems(Entries(static_cast<CommList>(list)));
        box->setCurrentIndex(kLists[list].selected);
    }
    cboCommPort_->clear();
    // An empty name from ProbePort leaves the port out. The other names must start with "COM" and
    // the number, or PortNumber cannot match them to the stored port.
    for (int port = 1; port <= 4; ++port) {
        const std::string name = ProbePort(log, port);
        if (!name.empty()) cboCommPort_->addItem(QString::fromStdString(name));
    }
    // If no port was added, the list stays without a selection until UpdateRs232Panel adds the
    // stored one.
    if (cboCommPort_->count() > 0) cboCommPort_->setCurrentIndex(0);
}

void CommPage::DisplayCommPanel(int option) {
    // Options 1 and 2 change places with panels 2 and 1, while 0 and 3 are the same in both; this
    // must agree with the panel column of kTypes.
    const int shown = option == 1 ? 2 : option == 2 ? 1 : option;
    for (int i = 0; i < 4; ++i) {
        QGroupBox* panel = fraCommSettings_[static_cast<std::size_t>(i)];
        panel->setEnabled(i == shown);
    }
    panels_->setCurrentIndex(shown);
}

// Setting the widgets sends the same signals as the user's edits, so changed and show_warning can
// run during a load. A caller that must tell loading from editing has to do so itself.
void CommPage::UpdateCommPage(const CommSettings& settings, const CCommonLog& log) {
    LINDRELLib::ECommType type{};
    Check(Use(settings.comm)->get_ActiveType(&type));
    // A type found in no row of kTypes leaves option 0, GPIB, selected.
    int option = 0;
    for (int i = 0; i < 4; ++i) {
        if (kTypes[i].type == type) option = i;
    }
    optCommType_[static_cast<std::size_t>(option)]->setChecked(true);
    // Needed besides setChecked: a button that is already ticked sends no toggled signal. On a
    // first load of GPIB, option 0 is ticked from the layout, and without this call its panel
    // would stay disabled.
    DisplayCommPanel(option);
    VARIANT_BOOL auto_start = VARIANT_FALSE;
    // VARIANT_TRUE is -1, not 1, so the value is compared with VARIANT_FALSE.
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
    // For baud rates a stored 8 gives 8 - 3 = 5, "115200"; a stored 2 gives -1 and counts as
    // unmapped.
    const LONG position = stored - kLists[list].offset;
    // Depends on the entries present: in a list not yet filled the count is 0 and no value is
    // mapped.
    const bool mapped = position >= 0 && position < box->count();
    box->setCurrentIndex(mapped ? static_cast<int>(position) : -1);
    // Set anew on each load, so a value that fits clears the mark left by an earlier one that did
    // not.
    unmapped_shown_[list] = !mapped;
    unmapped_[list] = stored;
    if (!mapped) {
        log.LogAndDebug(kWarning, 0,
                        std::string(property) + " holds " + std::to_string(stored) + ", which no entry stands for",
                        true, "");
    }
}

// The reverse of SetPosition. Once the user picks an entry, the position is no longer negative and
// the choice replaces the value kept aside.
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
    // A load only ticks or unticks the box; it does not produce the greyed state.
    chkGPIBHS488_->setCheckState(high_speed != VARIANT_FALSE ? Qt::Checked : Qt::Unchecked);
}

void CommPage::UpdateRs232Panel(LINDRELLib::IKvRs232Config& rs232, const CCommonLog& log) {
    BYTE port = 0;
    Check(rs232.get_ComPort(&port));
    // Dropping the selection first makes a negative index after the loop mean that the port was
    // not found.
    cboCommPort_->setCurrentIndex(-1);
    for (int i = 0; i < cboCommPort_->count(); ++i) {
        // Compares numbers, not texts, so an entry marked "(Not available)" by an earlier load is
        // found again and not added twice.
        if (PortNumber(cboCommPort_->itemText(i)) == port) {
            cboCommPort_->setCurrentIndex(i);
            break;
        }
    }
    // Keeps a stored port that the probe did not list. Port 7 becomes "COM7 (Not available)", is
    // selected, and is read back as 7 by PortNumber when the settings are applied.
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

// Returns the option number, or -1 when no button is ticked; callers must test for that before
// using it as an index.
int CommPage::SelectedType() const {
    for (int i = 0; i < 4; ++i) {
        if (optCommType_[static_cast<std::size_t>(i)]->isChecked()) return i;
    }
    return -1;
}

// Writes both the GPIB and the RS-232 settings whichever type is selected, since a disabled
// panel's widgets keep their values. The properties are written one after another, and nothing
// here takes back earlier writes.
void CommPage::ApplyChangesToComm(const CommSettings& settings, const CCommonLog& log) {
    const int option = SelectedType();
    // With no option ticked, COMM_DEBUG is written and kTypes is not indexed.
    Check(Use(settings.comm)->put_ActiveType(option < 0 ? LINDRELLib::COMM_DEBUG : kTypes[option].type));
    static constexpr const char* kTypeTraces[] = {"Comm Type: GPIB", "Comm Type: ActiveX", "Comm Type: RS-232",
                                                  "Comm Type: DataSocket"};
    if (option >= 0) log.DebugMsg(kTypeTraces[option]);
    Check(settings.comm->put_AutoStart(optLocalRemote_[1]->isChecked() ? VARIANT_TRUE : VARIANT_FALSE));

    LINDRELLib::IKvGpibConfig& gpib = *Use(settings.gpib);
    Check(gpib.put_BoardIndex(Stored(kGpibBoard)));
    Check(gpib.put_PrimaryAddress(Stored(kPrimaryAddress)));
    // The cast does not check the range, so a value without an entry passes through as it was
    // read.
    Check(gpib.put_BusTiming(static_cast<LINDRELLib::EBusTiming>(Stored(kBusTiming))));
    Check(gpib.put_EndSequenceOnWrite(static_cast<LINDRELLib::EGpibWriteEnd>(Stored(kWriteEnd))));
    // A greyed box is not ticked: only the ticked state writes true.
    Check(gpib.put_HighSpeed488(chkGPIBHS488_->checkState() == Qt::Checked ? VARIANT_TRUE : VARIANT_FALSE));
    LONG board = 0, address = 0;
    LINDRELLib::EBusTiming timing{};
    // Read back from the object, so that the trace shows what it now holds and not merely what was
    // sent.
    Check(gpib.get_BoardIndex(&board));
    Check(gpib.get_PrimaryAddress(&address));
    Check(gpib.get_BusTiming(&timing));
    log.DebugMsg("GPIB" + std::to_string(board) + ": Addr=" + std::to_string(address) +
                 ", Bus=" + std::to_string(static_cast<LONG>(timing)));

    LINDRELLib::IKvRs232Config& rs232 = *Use(settings.rs232);
    Check(rs232.put_BaudRate(static_cast<LINDRELLib::EBaudRate>(Stored(kBaudRate))));
    // Without a selected port the stored one is left as it is.
    if (cboCommPort_->currentIndex() >= 0) {
        Check(rs232.put_ComPort(static_cast<BYTE>(PortNumber(cboCommPort_->currentText()))));
    }
    // Stored already adds the offset, so this is the number of data bits itself, 5 to 8 for the
    // listed entries.
    Check(rs232.put_DataBits(static_cast<BYTE>(Stored(kDataBits))));
    Check(rs232.put_StopBits(static_cast<LINDRELLib::EStopBits>(Stored(kStopBits))));
    Check(rs232.put_Parity(static_cast<LINDRELLib::EParity>(Stored(kParity))));
    Check(rs232.put_FlowControlType(static_cast<LINDRELLib::EFlowControlType>(Stored(kFlowControl))));
    Check(rs232.put_EosSequence(static_cast<LINDRELLib::EEosSequence>(Stored(kEos))));
    BYTE port = 0;
    LINDRELLib::EBaudRate baud{};
    Check(rs232.get_ComPort(&port));
    Check(rs232.get_BaudRate(&baud));
    // The trace gives the stored number of the baud rate, not the rate: 8 for "115200". The port,
    // a BYTE, is promoted to int and so printed as a number.
    log.DebugMsg("RS-232: COM" + std::to_string(port) + ", Baud=" + std::to_string(static_cast<LONG>(baud)));
}

}  // namespace quor::config_utility
