// quor-screens FOLDER: renders every page of the configuration utility's
// window (hidden ones too), bound as the program binds, each push-button
// type in each state, the label in its three rotations and both property
// pages, to PNG files in FOLDER with an index.html.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QPixmap>
#include <QStackedWidget>

#include "controls/brel_bttn.h"
#include "controls/brel_bttn_prop_page.h"
#include "controls/brel_static.h"
#include "controls/brel_static_prop_page.h"
#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/marshal.h"
#include "platform/controls/page_host.h"
#include "platform/win/program_help.h"
#include "tools/config_utility/comm_page.h"
#include "tools/config_utility/frm_main.h"
#include "tools/config_utility/mod_main.h"

namespace {

using quor::controls::rimbolt::CBrelBttn;

// `file` is a bare name within FOLDER: it names the picture on disk and is also its `src` in
// index.html, so the index keeps working when the folder is moved as a whole. Both strings go into
// the HTML unescaped.
struct Shot {
    std::string file;
    std::string title;
};

// The window's pages with content: the two of the side menu under their
// own header, the ones it never offers under their names. Page 6 is an
// empty frame by design and is not shown.
constexpr struct {
    // An index into picPages(), not the side menu's numbering: About is page 5 but tab 2.
    int page;
    int tab;  // of the side menu; 0: none
    const char* name;
} kPages[] = {{0, 0, "servers"}, {1, 1, "communication"}, {2, 0, "macros"},
              {3, 0, "monitoring"}, {4, 0, "message exchange"}, {5, 2, "About"}};

// One window serves all these pictures, so what one step changes is still there for the next. The
// click that makes a change pending therefore comes after the plain pages and panels have been
// taken.
void Pages(const QDir& folder, std::vector<Shot>& shots) {
    auto window = quor::config_utility::Main("");
    const auto shoot = [&](const std::string& file, const std::string& title) {
        window->grab().save(folder.filePath(QString::fromStdString(file)));
        shots.push_back({file, "Main window, " + title});
    };
    for (const auto& shown : kPages) {
        if (shown.tab) {
            window->ChooseTab(shown.tab);
        } else {
            // The stack's index changes only the page, so the header is set by hand; otherwise it
            // would keep the caption of the page before.
            window->hhTopCaption()->setText(QString("The %1 page (not on the side menu)").arg(shown.name));
            window->picPages()->setCurrentIndex(shown.page);
            // BuildWindow leaves every page disabled, and a disabled page draws its controls
            // greyed.
            window->picPages()->widget(shown.page)->setEnabled(true);
        }
        // Page 0 gives page-0.png, titled "Main window, page 0: servers (not on the side menu)".
        shoot("page-" + std::to_string(shown.page) + ".png", "page " + std::to_string(shown.page) + ": " +
                                                                  shown.name + (shown.tab ? "" : " (not on the side menu)"));
    }
    // The loop above ended on About, so the communication page has to be brought back before its
    // panels are shown.
    window->ChooseTab(1);
    // The communication page with each type's panel.
    const char* const kPanels[] = {"GPIB", "RS-232", "ActiveX", "Data Socket"};
    for (int panel = 0; panel < 4; ++panel) {
        // The pictures follow the order of kPanels, while DisplayCommPanel numbers the middle two
        // the other way round: RS-232 is picture 1 but panel 2, ActiveX picture 2 but panel 1.
        // GPIB (0) and Data Socket (3) agree.
        window->commPage().DisplayCommPanel(panel == 1 ? 2 : panel == 2 ? 1 : panel);
        shoot("page-1-panel-" + std::to_string(panel) + ".png",
              std::string("communication page, ") + kPanels[panel] + " panel");
    }
    // A change pending: the start-up warning shows, and stays on the About
    // page until a refresh.
    window->commPage().optCommType(0)->click();
    shoot("page-1-changed.png", "communication page with a change pending (its start-up warning)");
    window->ChooseTab(2);
    shoot("page-5-changed.png", "About page with a change pending (the start-up warning kept)");
}

// Each picture gets a new control, so no check, press or disabling carries over from the state
// before.
void Buttons(const QDir& folder, std::vector<Shot>& shots) {
    const struct {
        const char* name;
        LONG check;
        bool enabled;
        bool pressed;
    } kStates[] = {{"normal", 0, true, false},
                   {"pressed", 0, true, true},
                   {"checked", 1, true, false},
                   {"disabled", 0, false, false},
                   {"disabled-checked", 1, false, false}};
    QWidget container;
    // Room for a 200 by 100 button at (20, 20) with 20 pixels left on every side.
    container.resize(240, 140);
    // `type` is both the control's ButtonType and the index of its name in the module's table.
    for (SHORT type = 0; type < quor::controls::rimbolt::kButtonTypeCount; ++type) {
        for (const auto& state : kStates) {
            CComPtr<CBrelBttn> button;
            // The address of the raw member is passed, so the pointer must still be null: one
            // already held would be overwritten without being released.
            CBrelBttn::CreateInstance(&button.p);
            button->put_ButtonType(type);
            button->put_Caption(CComBSTR(u"Caption"));
            QWidget* window = button->CreateControlWindow(&container);
            window->setGeometry(20, 20, 200, 100);
            button->OnCreate();
            VARIANT_BOOL ignored;
            button->SetCheck(state.check, &ignored);
            window->setEnabled(state.enabled);
            // The point lies inside the 200 by 100 face, and no button-up follows, so a press
            // lasts until the face is drawn.
            if (state.pressed) button->OnLButtonDown(QPoint(10, 10));  // types that take no press show normal
            QImage background(200, 100, QImage::Format_RGB32);
            background.fill(QColor(236, 236, 236));
            const std::string file = "button-" + std::to_string(type) + "-" + state.name + ".png";
            // What is saved is the picture DrawFaceNow returns, not `background` itself; the
            // label's DrawInto, by contrast, draws on the image it is given.
            button->DrawFaceNow(background).save(folder.filePath(QString::fromStdString(file)));
            shots.push_back({file, quor::controls::rimbolt::Module().Table()[type].name + ", " + state.name});
        }
    }
}

// The label with a shadow in its three rotations.
void Labels(const QDir& folder, std::vector<Shot>& shots) {
    const char* const kRotations[] = {"normal", "90 up", "90 down"};
    // The number given to put_TextRotation also picks the name in kRotations, so the two must keep
    // the same order.
    for (SHORT rotation = 0; rotation < 3; ++rotation) {
        CComPtr<quor::controls::rimbolt::CBrelStatic> label;
        quor::controls::rimbolt::CBrelStatic::CreateInstance(&label.p);
        label->put_Caption(CComBSTR(u"Label text"));
        label->put_UseShadow(VARIANT_TRUE);
        label->put_ShadowTextColor(0xA0A0A0);
        label->put_TextRotation(rotation);
        // The turned texts run vertically, so their image swaps the sides: 30 by 120 instead of
        // 120 by 30.
        QImage target(rotation == 0 ? QSize(120, 30) : QSize(30, 120), QImage::Format_RGB32);
        target.fill(QColor(236, 236, 236));
        // 0xECECEC is the same grey as the fill above (236 is 0xEC); change the two together.
        label->DrawInto(target, 0xECECEC);
        const std::string file = "label-" + std::to_string(rotation) + ".png";
        target.save(folder.filePath(QString::fromStdString(file)));
        shots.push_back({file, std::string("Label, ") + kRotations[rotation]});
    }
}

// Each property page in its dialog, editing a new control of its kind.
template <class Page, class Control>
void PageShot(const QDir& folder, std::vector<Shot>& shots, const char* file, const char* title) {
    CComPtr<Control> control;
    Control::CreateInstance(&control.p);
    quor::controls::PageHost host(std::make_unique<Page>(), {CComPtr<IDispatch>(control)});
    // show() returns at once and main runs no event loop, so the dialog is grabbed straight away
    // and closes when `host` goes out of scope.
    host.show();
    host.grab().save(folder.filePath(file));
    shots.push_back({file, title});
}

void PropertyPages(const QDir& folder, std::vector<Shot>& shots) {
    using namespace quor::controls::rimbolt;
    PageShot<CBrelBttnPropPage, CBrelBttn>(folder, shots, "page-push-button.png", "Push-button property page");
    PageShot<CBrelStaticPropPage, CBrelStatic>(folder, shots, "page-label.png", "Label property page");
}

}  // namespace

constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-screens [--pinned-font | --point-size N] FOLDER",
    "Renders every page of the configuration utility's window, bound to the "
    "served executive\n"
    "when there is one, each push-button type in each state, the label in its "
    "three\n"
    "rotations and both property pages, to PNG files in FOLDER with an "
    "index.html.\n"
    "They show the toolkit's default font, as the utility runs with it; "
    "--pinned-font uses the\n"
    "tests' DejaVu Sans 8 pt instead, --point-size N the default font at N "
    "points.\n"
    "Example: QT_QPA_PLATFORM=offscreen quor-screens /tmp/screens\n",
};

// The font the pictures show: the default, pinned, or the default resized.
struct FontChoice {
    bool pinned = false;
    int points = 0;  // 0: as it is
    // Points into argv, not a copy.
    const char* folder = nullptr;
};

// Options and FOLDER may come in any order, but a second FOLDER is refused.
bool ParseArguments(int argc, char** argv, FontChoice& choice) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--pinned-font") {
            choice.pinned = true;
        } else if (argument == "--point-size" && i + 1 < argc) {
            // atoi gives 0 for text that is no number, so "--point-size abc" fails the lower limit
            // below.
            choice.points = std::atoi(argv[++i]);
            if (choice.points < 4 || choice.points > 72) return false;
        } else if (quor::win::is_option(argv[i]) || choice.folder) {
            return false;
        } else {
            choice.folder = argv[i];
        }
    }
    // 0 points means the option was not given, so "--pinned-font out" passes, while "--pinned-font
    // --point-size 10 out" is refused.
    return choice.folder != nullptr && !(choice.pinned && choice.points);
}

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    FontChoice choice;
    // Runs before QApplication takes its own options out of argv, so Qt's options are judged by
    // ParseArguments too.
    if (!ParseArguments(argc, argv, choice)) return quor::win::usage_error(kHelp);
    QApplication application(argc, argv);
    // The font must be set before any window is built, since FitWindow measures its parts with it.
    if (choice.pinned) QApplication::setFont(QFont("DejaVu Sans", 8));
    if (choice.points) {
        // Starts from a copy of the default font, so that only the size changes and the family
        // stays.
        QFont font = QApplication::font();
        font.setPointSize(choice.points);
        QApplication::setFont(font);
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    quor::com::share_running_object_table();  // as the utility binds
    const QDir folder(choice.folder);
    // Saving an image creates no folders, so FOLDER and its missing parents are made first.
    QDir().mkpath(folder.path());
    std::vector<Shot> shots;
    // The order of these four calls is the order of the figures in the index.
    Pages(folder, shots);
    Buttons(folder, shots);
    Labels(folder, shots);
    PropertyPages(folder, shots);
    std::ofstream index(folder.filePath("index.html").toStdString());
    index << "<!DOCTYPE html><html><head><meta "
             "charset=\"utf-8\"><title>Screens</title></head><body>\n";
    for (const Shot& shot : shots) {
        index << "<figure><img src=\"" << shot.file << "\"><figcaption>" << shot.title << "</figcaption></figure>\n";
    }
    index << "</body></html>\n";
    // The controls and windows were local to the functions above, so they are gone before COM is
    // closed.
    CoUninitialize();
    // The count is 12 window pictures, 5 for each button type, 3 labels and 2 property pages;
    // index.html is not in it.
    std::fprintf(stderr, "quor-screens: %zu images in %s\n", shots.size(), choice.folder);
    return 0;
}
