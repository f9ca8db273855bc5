#pragma once
// The platform's application stub VeskOrbeltAppStub, an outside component:
// a program hands it its application identifier and main window, and the
// stub asks the program through QueryEndSession whether the session may end.
// The stand-in records each initialise in the trace as
//   "VeskOrbeltAppStub initialise(<id>, <window>)"
// and raises QueryEndSession when FireQueryEndSession is called.
#include <functional>
#include <memory>
#include <vector>

#include "platform/win/wintypes.h"

namespace quor::outside::vesk {

// The answer object of QueryEndSession.
class EndSessionAnswer {
public:
    void put_Answer(bool agree) { answer_ = agree; }
    bool get_Answer() const { return answer_; }

private:
    bool answer_ = false;
};

class VeskOrbeltAppStub {
public:
    using QueryEndSessionHandler = std::function<void(EndSessionAnswer&)>;

    explicit VeskOrbeltAppStub(QueryEndSessionHandler handler);
    ~VeskOrbeltAppStub();
    VeskOrbeltAppStub(const VeskOrbeltAppStub&) = delete;
    VeskOrbeltAppStub& operator=(const VeskOrbeltAppStub&) = delete;

    void initialise(LONG app_id, LONG window);

    // Raises QueryEndSession on every live stub of the process; true when
    // each of them agreed (and at least one was asked).
    static bool FireQueryEndSession();

private:
    QueryEndSessionHandler handler_;
};

}  // namespace quor::outside::vesk
