#pragma once
// Arbitrary bytes through the lexer and the executive's parser, as the
// parser thread takes them: each unit that completes goes to
// CKvParser::HandleUnit, which chooses its recipient, resolves its header,
// parses its parameters, executes it and queues its failure. Behind it: the
// installed common and platform command files, the real error definitions,
// the resource provider over the platform stand-in, and an instrument at
// logical index 2 whose command tree holds every data type. The bytes reach
// the lexer in chunks whose sizes and END flags come from the input itself.
// Nothing may crash, hang or escape HandleUnit.
//
// Needs a fresh machine root and the compile definitions QUOR_DATA_DIR and
// NAMOREL_MODULE.
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "outside/drummel/drummel_lib.h"
#include "outside/tavrick/instrument.h"
#include "remote/executive/tests/executive_stack.h"
#include "remote/executive/tests/fake_instrument_base.h"

namespace quor::remote::testing {

// The instrument's commands: one header per data type, with suffixes.
inline constexpr const char* kHarnessTree = R"(<f><cmdtree>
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
    <header short="STAN" level="1" id="18"/><header short="LOC" level="1" id="19"/>
  </header>
  <header short="OUTP" long="OUTPUT" suffix="2" level="0" id="16"/>
</cmdtree><cmds>
  <cmd><data><id>3</id><type_disp>2</type_disp></data><param><data><type4882>6</type4882><variant_type>5</variant_type>
    <unit_invoke>150000</unit_invoke></data><units><unit>150000</unit></units></param>
    <response_format><type4882>6</type4882></response_format></cmd>
  <cmd><data><id>4</id></data><param><data><type4882>5</type4882><variant_type>5</variant_type><opt>1</opt>
    <id_local_prop_def_unit>9</id_local_prop_def_unit><unit_invoke>140000</unit_invoke></data></param></cmd>
  <cmd><data><id>5</id><type>3</type><prop_local>9</prop_local><value_reset>140000</value_reset></data>
    <param><data><type4882>3</type4882><variant_type>8</variant_type></data></param></cmd>
  <cmd><data><id>6</id></data><param><data><type4882>4</type4882><variant_type>3</variant_type><present_on_query>1</present_on_query></data></param>
    <response_format><type4882>4</type4882><variant_type>3</variant_type></response_format></cmd>
  <cmd><data><id>7</id></data><param><data><type4882>0</type4882><variant_type>11</variant_type></data><value_tokens><tok>1</tok></value_tokens></param></cmd>
  <cmd><data><id>8</id></data><param><data><type4882>1</type4882><variant_type>2</variant_type><opt>1</opt></data></param></cmd>
  <cmd><data><id>9</id></data><param><data><type4882>3</type4882><variant_type>3</variant_type></data><value_tokens><tok>3</tok></value_tokens></param></cmd>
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
  <cmd><data><id>18</id><type>1</type><disp_cmd>205</disp_cmd><disp_query>205</disp_query></data>
    <param><data><type4882>4</type4882><variant_type>2</variant_type><opt>1</opt></data></param></cmd>
  <cmd><data><id>19</id><type>2</type></data></cmd>
  <cmd><data><id>16</id><form_query>0</form_query></data></cmd>
</cmds></f>)";

inline constexpr CLSID kHarnessInstrumentClass = "{3C9E0B57-4A1D-4E62-8F07-95B2C6D4A1E3}"_guid;

// An instrument that answers every call: a get or a method with 1.5.
class HarnessInstrument
    : public quor::remote::testing::FakeInstrumentBase<HarnessInstrument, DrummelLib::IKvRemoteServer> {
public:
    HRESULT get_State(LONG* state) override {
        *state = Tavrick::IS_READY;
        return S_OK;
    }
    HRESULT get_CommandTreeFile(BSTR* file) override {
        *file = SysAllocString(kStackInstrumentTree);
        return S_OK;
    }
    HRESULT get_Identification(BSTR* text) override {
        *text = SysAllocString(u"Harness");
        return S_OK;
    }
    HRESULT get_Options(BSTR* text) override { return get_Identification(text); }
    HRESULT SelfTest(BSTR* text) override {
        *text = nullptr;
        return S_OK;
    }
    HRESULT Reset() override { return S_OK; }
    HRESULT PopPendingError(BSTR* message, LONG* code) override {
        *message = nullptr;
        *code = 0;
        return S_OK;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
        if (result && !(flags & DISPATCH_PROPERTYPUT)) {
            result->vt = VT_R8;
            result->dblVal = 1.5;
        }
        return S_OK;
    }
};

class ParserHarness {
public:
    explicit ParserHarness(const std::filesystem::path& root) : stack_(root, kHarnessInstrumentClass, kHarnessTree) {}

    struct Outcome {
        std::size_t units = 0;   // handled
        std::size_t failed = 0;  // of which queued an error
        std::string output;      // what was answered
        std::vector<std::string> errors;  // the queued entries, "code,text"
    };

    Outcome Run(const std::uint8_t* data, std::size_t size) {
        std::minstd_rand chunks(size > 0 ? data[0] : 1);
        Outcome outcome;
        for (std::size_t at = 0; at < size;) {
            const std::size_t chunk = std::min<std::size_t>(size - at, 1 + chunks() % 64);
            queue_.Append(static_cast<DWORD>(chunk), data + at, chunks() % 8 == 0);
            at += chunk;
            Drain(outcome);
        }
        queue_.Append(1, reinterpret_cast<const BYTE*>("\n"), true);
        return Finish(outcome);
    }
    // One program message, whole, with END.
    Outcome Ask(const std::string& message) {
        Outcome outcome;
        queue_.Append(static_cast<DWORD>(message.size()), reinterpret_cast<const BYTE*>(message.data()), true);
        return Finish(outcome);
    }

private:
    Outcome Finish(Outcome& outcome) {
        Drain(outcome);
        queue_.Clear();
        outcome.output = stack_.channel->TakeOutput();
        // Nothing that one run leaves may grow from run to run.
        stack_.exchange->ClearStatus();
        stack_.monitor->TakeCalls();
        stack_.channel->TakeCalls();
        return outcome;
    }
    void Drain(Outcome& outcome) {
        std::unique_ptr<CKvQueuedMessage> unit;
        while (queue_.Pop(unit)) {
            stack_.parser->HandleUnit(*unit);
            ++outcome.units;
            if (stack_.exchange->GetStatusByte() & STB_ERROR_QUEUE) ++outcome.failed;
            while (stack_.exchange->GetStatusByte() & STB_ERROR_QUEUE) {
                char* text = nullptr;
                SHORT code = 0;
                stack_.exchange->GetNextError(&text, &code);
                if (outcome.errors.size() < 64) outcome.errors.push_back(std::to_string(code) + "," + text);
                delete[] text;
            }
        }
    }

    ExecutiveStack<HarnessInstrument> stack_;
    CKvMessageQueue queue_;
};

}  // namespace quor::remote::testing
