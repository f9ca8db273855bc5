/*
 * Simulates two SDH sections whose transmit side is looped to their receive side: what the host
 * tells a transmitter to inject shows up in the receiver's statistics. Messages enter through the
 * peer's reaction; injection updates, manual error events and test starts change a section's
 * State, and Report encodes the result for the peer. Sections() describes the sections and
 * Core::states holds their values, the two matched by index. One mutex covers message handling and
 * reads of the statistics. The destructor removes the reaction and then marks Core as stopping, so
 * a late call does nothing.
 */
#include "outside/module_peer/section_loop_module.h"

#include <deque>
#include <initializer_list>
#include <map>
#include <mutex>
#include <vector>

#include "outside/module_peer/link_codes.h"
#include "outside/module_peer/module_peer.h"

namespace {

using Kind = RecordBody::Kind;

// A member of a database record as the link carries it: a value, an event
// (which carries nothing), or an alarm or error record of several fields.
enum class Member { Byte, Real, Text, Event, Alarm, Error };
struct MemberSpec {
    const char* name;
    Member kind;
};

// A record's fields, its members taken in name order as the member map
// walks them; the names stay put for the fields that point at them.
class Layout {
public:
    // The map sorts by name whatever order the groups are written in, which puts "AlarmLof" ahead
    // of "SummaryAlarm" and that ahead of "SummaryAlarmHistory". A name given twice would yield
    // one member, with the later kind.
    explicit Layout(std::initializer_list<std::initializer_list<MemberSpec>> groups) {
        std::map<std::string, Member> ordered;
        for (const auto& group : groups)
            for (const MemberSpec& member : group) ordered[member.name] = member.kind;
        for (const auto& [name, kind] : ordered) Add(name, kind);
    }
    std::span<const RecordBody::Field> Fields() const { return fields_; }

private:
    // Expands one member into its fields, whose order within an alarm or error is the one written
    // here, not sorted. The RsStatistic layout thus has 20 fields: 3 alarms of 3, 1 error of 5 and
    // 6 single values.
    void Add(const std::string& name, Member kind) {
        switch (kind) {
            case Member::Byte: return Field(name, Kind::Byte);
            case Member::Real: return Field(name, Kind::Real);
            case Member::Text: return Field(name, Kind::Text);
            case Member::Event: return;
            case Member::Alarm:
                for (const auto& [part, width] : {std::pair{".History", Kind::Byte}, {".Current", Kind::Byte},
                                                  {".Seconds", Kind::Word}})
                    Field(name + part, width);
                return;
            case Member::Error:
                for (const auto& [part, width] : {std::pair{".History", Kind::Byte}, {".Current", Kind::Byte},
                                                  {".Count", Kind::Long}, {".Seconds", Kind::Word},
                                                  {".Rate", Kind::Real}})
                    Field(name + part, width);
                return;
        }
    }
    void Field(const std::string& name, Kind kind) {
        names_.push_back(name);
        fields_.push_back({names_.back().c_str(), kind});
    }

    // A deque, since its push_back leaves existing strings in place; a vector would move them as
    // it grows and break the c_str pointers kept in fields_. A copied Layout would still point at
    // the names of its source, so layouts are handed round by reference.
    std::deque<std::string> names_;
    std::vector<RecordBody::Field> fields_;
};

// The members of every injection record, and of every statistics record.
constexpr std::initializer_list<MemberSpec> kInjectionBase = {
    {"AlarmGenerationStatus", Member::Byte},
    {"AlarmType", Member::Byte},
    {"AmountOfManualErrors", Member::Byte},
    {"AutomatedErrorContinuousModeStatus", Member::Byte},
    {"AutomatedErrorGenerationStatus", Member::Byte},
    {"AutomatedErrorRate", Member::Real},
    {"AutomatedErrorType", Member::Byte},
    {"ManualErrorType", Member::Byte},
    {"SendManualError", Member::Event},
};
constexpr std::initializer_list<MemberSpec> kStatisticBase = {
    {"SummaryAlarm", Member::Byte}, {"SummaryAlarmHistory", Member::Byte}, {"ValidityFlag", Member::Byte}};

// One looped section: its transmit side's injection record, its receive
// side's statistics, and the alarms and errors of the statistics by type.
struct Section {
    // References, not copies: the keys are static members and the layouts function statics, so
    // they outlast any module.
    const std::string& injection_key;
    const std::string& statistic_key;
    const Layout& injection;
    const Layout& statistic;
    // The position is the type number the host sends: in the first section "AlarmType" 1 means
    // "AlarmSef". Reordering a list changes what the host's numbers select.
    std::vector<const char*> alarms;
    std::vector<const char*> errors;
};

// Built on first use and kept to the end of the program, so the spans taken from it by Fields()
// stay valid for the records.
const Layout& RsInjection() {
    static const Layout layout{kInjectionBase,
                               {{"Trace16", Member::Text}, {"Trace64", Member::Text},
                                {"TraceFormat", Member::Byte}, {"TraceStatus", Member::Byte}}};
    return layout;
}
const Layout& RsStatistic() {
    static const Layout layout{kStatisticBase,
                               {{"Trace", Member::Text}, {"TraceFormat", Member::Byte},
                                {"TraceValidityStatus", Member::Byte}, {"AlarmLof", Member::Alarm},
                                {"AlarmSef", Member::Alarm}, {"AlarmTim", Member::Alarm}, {"ErrorB1", Member::Error}}};
    return layout;
}
const Layout& MsInjection() {
    static const Layout layout{kInjectionBase};
    return layout;
}
const Layout& MsStatistic() {
    static const Layout layout{kStatisticBase,
                               {{"AlarmAis", Member::Alarm}, {"AlarmRdi", Member::Alarm}, {"ErrorB2", Member::Error},
                                {"ErrorRei", Member::Error}}};
    return layout;
}

// The order fixes the indexes of Core::states, which the constructor fills by walking this list.
const std::vector<Section>& Sections() {
    static const std::vector<Section> sections = {
        {SectionLoopModule::kRsInjectionKey, SectionLoopModule::kRsStatisticKey, RsInjection(), RsStatistic(),
         {"AlarmLof", "AlarmSef", "AlarmTim"}, {"ErrorB1"}},
        {SectionLoopModule::kMsInjectionKey, SectionLoopModule::kMsStatisticKey, MsInjection(), MsStatistic(),
         {"AlarmAis", "AlarmRdi"}, {"ErrorB2", "ErrorRei"}},
    };
    return sections;
}

using peer_link::kAlarmAbsent;
using peer_link::kAlarmPresent;
using peer_link::kInvisible;
using peer_link::kManualErrorEvent;
using peer_link::kStartEvent;
using peer_link::kStopEvent;
using peer_link::kVisible;

}  // namespace

// The hexadecimal escape ends at the first character that is no hexadecimal digit, here the R or
// M. A name starting with A to F or a digit would be swallowed by it and need a split literal.
const std::string SectionLoopModule::kRsInjectionKey = "SdhRsTx\xA7RsInjection";
const std::string SectionLoopModule::kRsStatisticKey = "SdhRsRx\xA7RsStatistic";
const std::string SectionLoopModule::kMsInjectionKey = "SdhMsTx\xA7MsInjection";
const std::string SectionLoopModule::kMsStatisticKey = "SdhMsRx\xA7MsStatistic";

std::span<const RecordBody::Field> SectionLoopModule::RsInjectionFields() { return RsInjection().Fields(); }
std::span<const RecordBody::Field> SectionLoopModule::RsStatisticFields() { return RsStatistic().Fields(); }
std::span<const RecordBody::Field> SectionLoopModule::MsInjectionFields() { return MsInjection().Fields(); }
std::span<const RecordBody::Field> SectionLoopModule::MsStatisticFields() { return MsStatistic().Fields(); }

// The module's state, shared with the peer's reaction, which may still run
// while the module goes.
struct SectionLoopModule::Core {
    // What one section's transmitter was last told, and what its receiver measures.
    struct State {
        RecordBody injection;
        RecordBody statistic;
        std::vector<std::uint8_t> reported;  // the statistics as the host was last given them
        bool visible = false;
    };

    explicit Core(ModulePeer& on) : peer(on) {
        for (const Section& section : Sections()) {
            State& state = states.emplace_back(State{RecordBody(section.injection.Fields()),
                                                     RecordBody(section.statistic.Fields()), {}});
            // A manual error event that comes before any injection update then counts one error.
            state.injection.SetNumber("AmountOfManualErrors", 1);
            state.statistic.SetNumber("TraceFormat", 1);
            state.statistic.SetNumber("ValidityFlag", 1);
            // Gives the alarm and error fields their Absent and zero values before anything is
            // encoded.
            Clear(section, state);
        }
    }

    void OnMessage(const ModulePeer::Message& message) {
        // Held through the whole handling, the calls to the peer in Report included; the helpers
        // below rely on it and take no lock themselves.
        std::lock_guard<std::mutex> hold(mutex);
        if (stopping) return;
        // Tests the body's length too, so the branches that need an event can read body[0].
        const bool event = message.operation == ModulePeer::Event && !message.body.empty();
        if (event && message.key == TestCaseModule::kInjectionKey) return OnTest(message.body[0]);
        for (std::size_t i = 0; i < states.size(); ++i) {
            const Section& section = Sections()[i];
            State& state = states[i];
            // The new settings are decoded straight into the section's state and take effect at
            // once. An update that does not decode matches no later branch and changes no
            // statistics.
            if (message.operation == ModulePeer::Update && message.key == section.injection_key &&
                state.injection.Decode(message.body))
                return Generate(section, state);
            if (event && message.key == section.injection_key && message.body[0] == kManualErrorEvent)
                return CountManualErrors(section, state);
            if (event && message.key == section.statistic_key) {
                // Visibility only decides whether later changes are sent; turning it on sends
                // nothing by itself.
                if (message.body[0] == kVisible) state.visible = true;
                if (message.body[0] == kInvisible) state.visible = false;
                return;
            }
        }
    }

    // A start clears what the last test measured; a stop keeps it.
    void OnTest(std::uint8_t code) {
        // Other event codes leave running as it is.
        if (code != kStartEvent && code != kStopEvent) return;
        running = code == kStartEvent;
        if (!running) return;
        for (std::size_t i = 0; i < states.size(); ++i) {
            // Clear must come first. It sets ".Current" to Absent, so an alarm still being
            // generated counts as newly raised in Generate and starts the test with its history
            // Present and ".Seconds" 1.
            Clear(Sections()[i], states[i]);
            Generate(Sections()[i], states[i]);
        }
    }

    static void Clear(const Section& section, State& state) {
        // Alarms and errors share these three fields; ".Count" exists only for errors and is reset
        // below.
        for (const auto* names : {&section.alarms, &section.errors})
            for (const char* member : *names) {
                const std::string name = member;
                state.statistic.SetNumber(name + ".History", kAlarmAbsent);
                state.statistic.SetNumber(name + ".Current", kAlarmAbsent);
                state.statistic.SetNumber(name + ".Seconds", 0);
            }
        for (const char* error : section.errors) state.statistic.SetNumber(std::string(error) + ".Count", 0);
    }

    // The generated alarm is Present on the looped receiver, the others
    // that were generated before are Absent again (their history stays).
    void Generate(const Section& section, State& state) {
        const bool on = state.injection.Number("AlarmGenerationStatus") != 0;
        const std::int64_t generated = state.injection.Number("AlarmType");
        for (std::size_t type = 0; type < section.alarms.size(); ++type) {
            const std::string name = section.alarms[type];
            const bool present = on && generated == static_cast<std::int64_t>(type);
            // Only the change from Absent to Present counts, so ".Current" must be read before it
            // is overwritten below. Repeating the same injection update adds no second. Switching
            // "AlarmType" from 0 to 1 in the first section leaves "AlarmLof" Absent with its
            // history and seconds, and raises "AlarmSef". None of this depends on running.
            if (present && state.statistic.Number(name + ".Current") != kAlarmPresent) {
                state.statistic.SetNumber(name + ".History", kAlarmPresent);
                state.statistic.SetNumber(name + ".Seconds", state.statistic.Number(name + ".Seconds") + 1);
            }
            state.statistic.SetNumber(name + ".Current", present ? kAlarmPresent : kAlarmAbsent);
        }
        Report(section, state);
    }

    // The errors count while a test runs, each burst in one second.
    void CountManualErrors(const Section& section, State& state) {
        // The cast turns a negative type into a huge index, so the single range check below
        // rejects it as well.
        const auto type = static_cast<std::size_t>(state.injection.Number("ManualErrorType"));
        if (!running || type >= section.errors.size()) return;
        const std::string name = section.errors[type];
        const std::int64_t amount = state.injection.Number("AmountOfManualErrors");
        // Two events with "AmountOfManualErrors" 5 give ".Count" 10 and ".Seconds" 2. ".Current"
        // stays Absent, as a burst leaves only its history.
        state.statistic.SetNumber(name + ".Count", state.statistic.Number(name + ".Count") + amount);
        state.statistic.SetNumber(name + ".Seconds", state.statistic.Number(name + ".Seconds") + 1);
        state.statistic.SetNumber(name + ".History", kAlarmPresent);
        Report(section, state);
    }

    // What changed goes to the host.
    void Report(const Section& section, State& state) {
        std::vector<std::uint8_t> body = state.statistic.Encode();
        // Compares the encoded bytes, so an event that changes nothing in the record causes no
        // traffic.
        if (body == state.reported) return;
        // The peer gets the new body even while the section is invisible; only the sending depends
        // on visibility.
        peer.SetBody(section.statistic_key, body);
        if (state.visible) peer.Send(ModulePeer::Update, section.statistic_key, body);
        // Moved last, as the calls above still use body. It also advances when nothing was sent,
        // so a change made while invisible is not sent later unless the record changes again.
        state.reported = std::move(body);
    }

    ModulePeer& peer;
    mutable std::mutex mutex;
    std::vector<State> states;  // by Sections()
    bool running = false;
    bool stopping = false;
};

SectionLoopModule::SectionLoopModule(ModulePeer& peer) : core_(std::make_shared<Core>(peer)) {
    // Gives the peer its first bodies before the reaction exists, so no message can reach Core yet
    // and no lock is needed. Both sections start invisible, so nothing is sent.
    for (std::size_t i = 0; i < core_->states.size(); ++i) core_->Report(Sections()[i], core_->states[i]);
    reaction_ = peer.AddReaction([core = core_](const ModulePeer::Message& message) { core->OnMessage(message); });
}

SectionLoopModule::~SectionLoopModule() {
    // Done before taking the mutex, which a reaction under way may be holding. The lock then waits
    // for that one, and a call that comes later finds stopping set; its own share of Core keeps
    // the state alive.
    core_->peer.RemoveReaction(reaction_);
    std::lock_guard<std::mutex> hold(core_->mutex);
    core_->stopping = true;
}

// Returns a copy made under the lock, so the caller can read it while messages go on changing the
// state. A key that is neither section's statistics key gives a record without fields.
RecordBody SectionLoopModule::Statistics(const std::string& key) const {
    std::lock_guard<std::mutex> hold(core_->mutex);
    for (std::size_t i = 0; i < core_->states.size(); ++i)
        if (Sections()[i].statistic_key == key) return core_->states[i].statistic;
    return RecordBody(std::span<const RecordBody::Field>());
}
