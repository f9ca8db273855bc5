/*
 * Holds the analyser's texts and grades its measurement results. kResources pairs small string ids
 * with interface texts, and full 32-bit codes with messages; it is a constant at namespace scope,
 * set up when the module is loaded. InterpretResult reduces a result code to S_OK, S_FALSE or
 * E_FAIL by looking it up in a short table of ranges. The two tables are separate: a code can have
 * a message without having a row in the ranges, and adding a message does not change how its code
 * is graded.
 */
#include "instruments/pmd/quellis_resources.h"

#include <algorithm>
#include <iterator>

#include "platform/com/module.h"

namespace Quellis {
namespace {

// Each message ends at %0: formatting gives the text alone, without a line break.
const quor::com::ModuleResources kResources{
    {
        {100, u"Quellis"},
        {101, u"Uninitialized"},
        {102, u"Initialisation in progress"},
        {103, u"Ready"},
        {104, u"Busy"},
        {105, u"Disconnected"},
        {106, u"Defective"},
        {107, u"Unconfigured"},
        {108, u"The instrument is not initialized."},
        {109, u"The instrument connot be initialized twice."},
        {110, u"The instrument is no longer connected to the module."},
        {111, u"The instrument or the module is defective."},
        {112, u"The instrument is doing something and it cannot execute the command."},
        {113, u"The instrument is doing the initialisation of the module."},
        {114, u"The command cancel cannot be executed. The module is not acquiring."},
        {115, u"The library ResultKx47.dll is not registered properly."},
        {116, u"The library ModuleKx47.dll is not registered properly."},
        {117, u"The library Pellmar.dll is not registered properly."},
        {118, u"Invalid pointer."},
    },
    {
        {0x0530000E, u"Fichier export\u00e9 de PMD-Kx47%0"},
        {0x45200001, u"Low signal to noise ratio%0"},
        {0x45200002, u"Low PMD value%0"},
        {0x45200003, u"PMD value is higher than the measurement range. Value is extrapolated.%0"},
        {0x45200004, u"PMD value is too high to be accurately measured.%0"},
        {0x45200005, u"Detected signal is out of user selected band%0"},
        {0x45200006, u"Detected signal overlaps several optical bands%0"},
        {0x45200007, u"Possible coupling mode selection error%0"},
        {0x45200008, u"Measured PMD value may be inacurate%0"},
        {0x4520000A, u"No valid absolute calibration is available.%0"},
        {0x4520000B, u"Strong signal d\u00e9tected out of the selected band. Measurement may be deteriorated%0"},
        {0x4520000C, u"Narrow band optical source detected. Measurement may be deteriorated%0"},
        {0x4520000D, u"Bad injection conditions or not a weak coupling DUT%0"},
        {0x4520000E, u"Too low PMD value for accurate measurement in weak coupling mode.%0"},
        {0x4520000F, u"Current scan cannot be included in averaging computation.%0"},
        {0x85200009, u"No valid calibration data is available. Measured PMD value is inacurate%0"},
        {0xC5000000, u"Acquisition canceled.%0"},
        {0xC5000001, u"The simulation file can't found or already opened.%0"},
        {0xC5000002, u"The Error/event bit from status byte is raised.%0"},
        {0xC5000003, u"%0"},
        {0xC5000004, u"Unable to lock flash memory %0"},
        {0xC5000005, u"Unable to unlock flash memory %0"},
        {0xC5000006, u"Unable to open flash file %0"},
        {0xC5000007, u"Unable to close flash file %0"},
        {0xC5000008, u"Unable to read flash file %0"},
        {0xC5000009, u"Unable to write flash file %0"},
        {0xC500000A, u"Unable to create flash file %0"},
        {0xC500000B, u"Unable to read flash file size %0"},
        {0xC500000C, u"Unable to read flash size %0"},
        {0xC500000D, u"Unable to read remaining flash space %0"},
        {0xC500000E, u"Insufficient flash space %0"},
        {0xC500000F, u"Not enough energy to execute this command %0"},
        {0xC5000010, u"The module is not in the correct mode%0"},
        {0xC5000011, u"This function is reserved for engeneering mode.%0"},
        {0xC5000012, u"Light is detected.  Can't perform offset nulling.%0"},
        {0xC5000013, u"Error when uploaded the embedded software.%0"},
        {0xC5000014, u"One or many electrical calibrations parameters are missing.%0"},
        {0xC5102001, u"The instrument is not initialized.%0"},
        {0xC5102002, u"The instrument is already initialize.%0"},
        {0xC5102003, u"The instrument is not connected to the module.%0"},
        {0xC5102004, u"The instrument is defective.%0"},
        {0xC5102005, u"The instrument is busy.%0"},
        {0xC5102006, u"The instrument is initializing.%0"},
        {0xC5102007, u"The instrument is not acquiring.%0"},
        {0xC5200100, u"Signal is too weak%0"},
        {0xC5200101, u"Bad sampling frequency%0"},
        {0xC5200102, u"Signal frequency is out of measurement range%0"},
        {0xC5200103, u"Signal saturated%0"},
        {0xC5200104, u"Too many calibration band for spectral calibration%0"},
        {0xC5200105, u"Detected width of calibration source is too narrow%0"},
        {0xC5200106, u"Detected width of calibration source is too narrow%0"},
        {0xC5200107, u"Perutbated signal. Measurement is rejected.%0"},
        {0xC5300000, u"L'echelle est trop elevee par rapport a la valeur%0"},
        {0xC5300001, u"L'echelle est trop faible par rapport a la valeur%0"},
        {0xC5300002, u"L'echelle depasse la limite inferieur%0"},
        {0xC5300003, u"L'echelle depasse la limite superieur%0"},
        {0xC5300004, u"L'echelle depasse la limite inferieur, mais dans les limites appareils%0"},
        {0xC5300005, u"L'echelle depasse la limite superieur, mais dans les limites appareils%0"},
        {0xC5300006, u"Le type Normal n'est pas detecte par l'algorithme%0"},
        {0xC5300007, u"Le type HiBi n'est pas detecte par l'algorithme%0"},
        {0xC5300008, u"La valeur de PMD non verifiee%0"},
        {0xC5300009, u"La trace n'est pas correctement centr\u00e9%0"},
        {0xC530000A, u"Le signal est trop emput\u00e9 pour obtenir une valeur correcte%0"},
        {0xC530000B, u"Pas un signal de type strong coupling%0"},
        {0xC530000C, u"Puissance pas assez grande pour calculer%0"},
        {0xC530000D, u"Demande d'utiliser l'\u00e9chelle min%0"},
        {0xC530000F, u"Signal confondu avec le bruit%0"},
        {0xC5300010, u"Demande d'utiliser l'\u00e9chelle max%0"},
        {0xC5300011, u"Mesure satur\u00e9 ne peut calculer une valeur%0"},
    }};

// One row of the grading table: the codes from first to last, both included, share one outcome. A
// single code is written with both ends equal, as 0xC5200100 is. The rows do not overlap, so their
// order has no influence on the result; a new row should keep to that, since the search stops at
// the first match.
struct ResultClass {
    DWORD first;
    DWORD last;
    HRESULT result_class;
};

// Codes without a row are failures.
constexpr ResultClass kResultClasses[] = {
    {0x00000000, 0x00000000, S_OK},  {0x45200001, 0x45200008, S_OK},    {0x4520000B, 0x4520000C, S_OK},
    {0xC5200100, 0xC5200100, S_FALSE}, {0xC5200102, 0xC5200103, S_FALSE},
};

}  // namespace

// Grades by table and not by the severity bits of the code. 0x45200008 lies in the second row and
// gives S_OK, while 0x4520000A, which looks just as mild, falls between two rows and gives E_FAIL.
// In the same way 0xC5200100 gives S_FALSE and its neighbour 0xC5200101 gives E_FAIL. A new code
// therefore counts as a failure until it gets a row.
HRESULT InterpretResult(LONG result) noexcept {
    // The codes from 0x80000000 up are negative as LONG. Converting to DWORD keeps the bits and
    // makes the range comparisons below unsigned, like the bounds in the table.
    const DWORD code = static_cast<DWORD>(result);
    const auto row = std::find_if(std::begin(kResultClasses), std::end(kResultClasses),
                                  [code](const ResultClass& c) { return c.first <= code && code <= c.last; });
    // S_FALSE is a success code to the SUCCEEDED and FAILED macros, so a caller that wants to tell
    // a weak or saturated signal from a good result has to compare with S_FALSE itself.
    return row == std::end(kResultClasses) ? E_FAIL : row->result_class;
}

// The answer of has_strings is discarded; what counts is the reference. Nothing else in the
// program can name kResources, which is local to this source file, and a linker takes an object
// out of a static library only when something refers to it. A call to this function brings in the
// object file, and with it the construction of the tables.
void UseQuellisResources() noexcept { (void)kResources.has_strings(); }

}  // namespace Quellis
