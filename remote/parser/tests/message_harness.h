/*
 * Runs raw bytes through a message queue and takes each completed unit through header resolution,
 * the lookup of its command definition and the parsing of its parameters. State passes from unit
 * to unit: the tree position and the numeric suffixes one unit leaves are where the next one
 * starts, until a message ends. The constructor writes the fixture files and loads them before
 * anything can run. One harness serves many runs, with the command map and the parser staying
 * loaded between them.
 */
#pragma once
// Bytes to parsed commands over a small command tree of every data type: what
// the random test and the fuzzer drive with arbitrary input. The bytes go to
// the lexer in chunks whose sizes and END flags come from the input itself;
// every unit that completes is resolved and its parameters are parsed as the
// parser thread does. A failure must be a COM error with a failing HRESULT;
// anything else escapes.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "platform/com/ccombstr.h"
#include "platform/com/com_error.h"
#include "remote/parser/command_map.h"
#include "remote/parser/parser.h"
#include "remote/parser/tests/fake_unit_converter.h"

namespace quor::remote::testing {

// Each header's id leads to the cmd with the same id, so a new command needs an entry in both
// halves; a header without a definition is turned down in Parse. Commands 4 and 5 belong together
// through local property 9: command 5 carries it with the reset value 140000, and command 4 names
// it for its default unit.
inline constexpr const char* kHarnessTree = R"(<f><cmdtree>
  <header short="*IDN" long="*IDN" id="1"/><header short="*ESE" long="*ESE" id="2"/>
  <header short="SENS" long="SENSE" opt="1" level="0">
    <header short="FREQ" long="FREQUENCY" level="1" id="3"/>
    <header short="POW" long="POWER" suffix="1" level="1" id="4">
      <header short="UNIT" level="2" id="5"/>
    </header>
  </header>
  <header short="CHAN" long="CHANNEL" suffix="1" level="0">
    <header short="INT" level="1" id="6"/><header short="BOOL" level="1" id="7"/>
    <header short="SHOR" level="1" id="8"/><header short="CHAR" level="1" id="9"/>
    <header short="NOND" level="1" id="10"/><header short="BLOC" level="1" id="11"/>
    <header short="TEXT" level="1" id="12"/><header short="EXPR" level="1" id="13"/>
    <header short="STR" level="1" id="14"/><header short="MANY" level="1" id="15"/><header short="NONE" level="1" id="17"/>
  </header>
  <header short="OUTP" long="OUTPUT" suffix="2" level="0" id="16"/>
</cmdtree><cmds>
  <cmd><data><id>1</id><form_query>1</form_query><type>5</type></data></cmd>
  <cmd><data><id>2</id><type>5</type></data><param><data><type4882>4</type4882><variant_type>3</variant_type></data></param></cmd>
  <cmd><data><id>3</id><type_disp>2</type_disp></data><param><data><type4882>6</type4882><variant_type>5</variant_type>
    <unit_invoke>150000</unit_invoke></data><units><unit>150000</unit></units></param>
    <response_format><type4882>6</type4882></response_format></cmd>
  <cmd><data><id>4</id></data><param><data><type4882>5</type4882><variant_type>5</variant_type><opt>1</opt>
    <id_local_prop_def_unit>9</id_local_prop_def_unit><unit_invoke>140000</unit_invoke></data></param></cmd>
  <cmd><data><id>5</id><type>3</type><prop_local>9</prop_local><value_reset>140000</value_reset></data>
    <param><data><type4882>3</type4882><variant_type>8</variant_type></data></param></cmd>
  <cmd><data><id>6</id></data><param><data><type4882>4</type4882><variant_type>3</variant_type><present_on_query>1</present_on_query></data></param></cmd>
  <cmd><data><id>7</id></data><param><data><type4882>0</type4882><variant_type>11</variant_type></data><value_tokens><tok>1</tok></value_tokens></param></cmd>
  <cmd><data><id>8</id></data><param><data><type4882>1</type4882><variant_type>2</variant_type><opt>1</opt></data></param></cmd>
  <cmd><data><id>9</id></data><param><data><type4882>3</type4882><variant_type>3</variant_type></data><value_tokens><tok>1</tok></value_tokens></param></cmd>
  <cmd><data><id>10</id></data><param><data><type4882>9</type4882><variant_type>3</variant_type></data></param></cmd>
  <cmd><data><id>11</id></data><param><data><type4882>10</type4882><variant_type>8192</variant_type></data></param></cmd>
  <cmd><data><id>12</id></data><param><data><type4882>12</type4882><variant_type>8</variant_type></data></param></cmd>
  <cmd><data><id>13</id></data><param><data><type4882>13</type4882><variant_type>8</variant_type><opt>1</opt></data></param></cmd>
  <cmd><data><id>14</id></data><param><data><type4882>14</type4882><variant_type>8</variant_type></data></param></cmd>
  <cmd><data><id>15</id></data>
    <param><data><type4882>4</type4882><variant_type>3</variant_type></data></param>
    <param><data><type4882>7</type4882><variant_type>4</variant_type></data></param>
    <param><data><type4882>2</type4882><variant_type>17</variant_type><opt>1</opt></data></param>
    <param><data><type4882>11</type4882><variant_type>8192</variant_type><opt>1</opt></data></param></cmd>
  <cmd><data><id>17</id></data><param><data><type4882>8</type4882><variant_type>3</variant_type></data></param></cmd>
  <cmd><data><id>16</id><form_query>0</form_query></data></cmd>
</cmds></f>)";

// Tokens are grouped by Id: ON and OFF share Id 1, which commands 7 and 9 of the tree name in
// their value_tokens. The factor 1e30 of HUGE is far beyond the range of a 32-bit integer, so
// short inputs can ask for values that don't fit.
inline constexpr const char* kHarnessTokens = R"(<T><VTokens>
  <VToken><Id>1</Id><Value>1</Value><ShortName>ON</ShortName><FullName>ON</FullName></VToken>
  <VToken><Id>1</Id><Value>0</Value><ShortName>OFF</ShortName><FullName>OFF</FullName></VToken>
</VTokens><DTokens>
  <DToken><Id>3</Id><Value>0</Value><ShortName>DEF</ShortName><FullName>DEFAULT</FullName></DToken>
</DTokens><SFTokens>
  <Suffix><Id>0</Id><Value>1000</Value><ShortName>K</ShortName><FullName>KILO</FullName></Suffix>
  <Suffix><Id>0</Id><Value>1e30</Value><ShortName>HUGE</ShortName><FullName>HUGE</FullName></Suffix>
</SFTokens></T>)";

// Holds one reference to the converter and gives it back on destruction. Copying is ruled out
// below, as a copy would release the same reference twice.
class MessageHarness {
public:
    // Writes the fixture files under `root` (the machine root).
    explicit MessageHarness(const std::filesystem::path& root) {
        std::filesystem::create_directories(root / "C");
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before it is read back.
        std::ofstream(root / "C" / "tree.xml") << kHarnessTree;
        std::ofstream(root / "C" / "tokens.xml") << kHarnessTokens;
        FakeUnitConverter::CreateInstance(&converter_);
        // The fake converter looks names up exactly, so the keys must be spelled as the parser
        // passes them, here in lower case and UTF-8.
        converter_->units = {{"mhz", 150006}, {"hz", 150000}, {"w", 140000}, {"\u00B5w", 141006}};
        parser_ = std::make_unique<CKvParser>(converter_);
        auto tokens = std::make_unique<CTokensTable>();
        // Without its tables the harness would refuse all input and seem to work, so a failure
        // here ends the program.
        if (FAILED(tokens->InitializeFrom("C:\\tokens.xml")) || FAILED(map_.ReadFile(CComBSTR("C:\\tree.xml")))) {
            std::abort();
        }
        parser_->AdoptTokensTable(std::move(tokens));
    }
    ~MessageHarness() {
        // Members are destroyed only after this body has run. Without the reset the parser would
        // still exist when the harness gives up its reference to the converter it was built with.
        parser_.reset();
        converter_->Release();
    }
    MessageHarness(const MessageHarness&) = delete;
    MessageHarness& operator=(const MessageHarness&) = delete;

    // Gives the number of units parsed without error.
    std::size_t Run(const std::uint8_t* data, std::size_t size) {
        // The first byte is the seed, so the same input is always split in the same way and a
        // failure can be repeated. Empty input has no first byte and uses 1.
        std::minstd_rand chunks(size > 0 ? data[0] : 1);
        std::size_t parsed = 0;
        for (std::size_t at = 0; at < size;) {
            // Chunks are 1 to 64 bytes long and the last is cut to what remains. Units are
            // therefore split at arbitrary places, inside headers, numbers and strings alike.
            const std::size_t chunk = std::min<std::size_t>(size - at, 1 + chunks() % 64);
            // About one chunk in eight carries the END flag, which can fall in the middle of a
            // unit.
            queue_.Append(static_cast<DWORD>(chunk), data + at, chunks() % 8 == 0);
            at += chunk;
            parsed += Drain();
        }
        // A last newline with the END flag closes what the input left open, so a final unit
        // without a terminator gets its chance to be parsed too.
        queue_.Append(1, reinterpret_cast<const BYTE*>("\n"), true);
        parsed += Drain();
        // Drops whatever is still queued, so it can't run into the next input.
        queue_.Clear();
        // What the converter remembers would grow from run to run.
        converter_->names.clear();
        converter_->conversions.clear();
        return parsed;
    }

private:
    std::size_t Drain() {
        std::size_t parsed = 0;
        std::unique_ptr<CKvQueuedMessage> unit;
        while (queue_.Pop(unit)) {
            parsed += Parse(*unit) ? 1 : 0;
            // The end of a message sends the next unit back to the root, also when this unit
            // failed to parse.
            if (unit->IsEndOfMessage()) position_ = nullptr;
        }
        return parsed;
    }

    bool Parse(CKvQueuedMessage& unit) {
        // A unit the lexer has marked as faulty counts as not parsed, and its header is not looked
        // at.
        if (unit.GetFlags() & MU_ERROR) return false;
        try {
            const bool common = (unit.GetFlags() & MU_COMMON) != 0;
            // Suffixes last as long as the path they belong to and are zeroed when a unit starts
            // from the root. A common command leaves both alone: in SENS:FREQ 1;*ESE 1;POW 2 the
            // header POW is still resolved from the position FREQ left.
            if (!common && (position_ == nullptr || (unit.GetFlags() & MU_ROOTED))) {
                std::fill(std::begin(suffixes_), std::end(suffixes_), 0);
            }
            // Common commands resolve into these throwaway variables, so position_ and suffixes_
            // keep their values for the next unit.
            LONG common_suffixes[kSuffixSlots] = {};
            CKvMnemonicNode* common_position = nullptr;
            ULONG number = 0;
            const HRESULT resolved =
                common ? map_.GetRoot()->ResolveHeader(unit, common_position, common_suffixes, number)
                       : (position_ ? position_ : map_.GetRoot())->ResolveHeader(unit, position_, suffixes_, number);
            // An unknown header is reported by a failing HRESULT and not by an exception, so it
            // needs this check of its own.
            if (FAILED(resolved)) return false;
            CKvCommandDef* definition = map_.FindCommand(static_cast<WORD>(number));
            if (definition == nullptr) return false;
            const bool query = (unit.GetFlags() & MU_QUERY) != 0;
            // A query is refused for a definition that exists only as a command, and a command for
            // one that exists only as a query.
            if (query ? definition->form_query == KV_FORM_COMMAND_ONLY : definition->form_query == KV_FORM_QUERY_ONLY) {
                return false;
            }
            CKvParsedCommand command;
            // A common command gets the type KV_CMD_COMMON whatever its definition says. The
            // dispatch value follows the form, disp_query for a query and disp_cmd otherwise.
            command.SetCommand(common ? KV_CMD_COMMON : definition->type, definition->type_disp,
                               query ? definition->disp_query : definition->disp_cmd, query, &map_, definition);
            if (!common) command.SetSuffixes(suffixes_, kSuffixSlots);
            parser_->ParseParameters(unit, &map_, definition, command, common ? -1 : 1);
            return true;
        } catch (const _com_error& error) {
            // An exception that carries a success code would look like success to a caller who
            // tests the HRESULT. abort stops in each build, where an assert would vanish under
            // NDEBUG.
            if (SUCCEEDED(error.Error())) std::abort();
            return false;
        }
    }

    CKvMessageQueue queue_;
    CKvCommandMap map_;
    FakeUnitConverter* converter_ = nullptr;
    std::unique_ptr<CKvParser> parser_;
    // Null means that the next header starts at the root. Otherwise it points to a node of the
    // tree in map_, so the map must not be reloaded while it is set.
    CKvMnemonicNode* position_ = nullptr;
    LONG suffixes_[kSuffixSlots] = {};
};

}  // namespace quor::remote::testing
