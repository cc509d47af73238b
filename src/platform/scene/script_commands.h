#pragma once
// Commands that an input script gives the running scene at set times: send a message to an object or
// broadcast it down its tree, set a component's field, call a component's operation (a handler without
// a payload). Names, payloads and fields are checked when the commands are given, objects when they
// run; a command that cannot run stops the run with one error naming the script line. The lines are
// described in docs/input-script.md.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/world/subsystem.h"

namespace tg {

class World;

struct ScriptCommand {
    bool by_frame = false;  // due at frame `frame`, else at the first frame whose run time reaches `time`
    double time = 0;
    uint64_t frame = 0;
    int line = 0;
    std::vector<std::string> words;  // "send", "broadcast", "set" or "call", then its arguments
};

class ScriptCommands : public Subsystem {
public:
    explicit ScriptCommands(World& world) : world_(world) {}
    // Just after input sampling: a command at t = 2 is seen by the whole frame in which it happens.
    int priority() const override { return -90; }
    void begin_frame(float unscaled_dt) override;

    // Checks and queues the commands of `file`; false, with "<file>:<line>: <problem>" in `error`, at
    // the first bad one (nothing is queued then).
    bool add(const std::string& file, const std::vector<ScriptCommand>& commands, std::string& error);
    // The first command that could not run (whoever runs the script reports it) ("<file>:<line>: <problem>"); empty
    // while all went well.
    const std::string& failure() const { return failure_; }
    bool failed() const { return !failure_.empty(); }

    struct Checked;  // a command with its names looked up

private:
    void run(const Checked& c);
    World& world_;
    std::vector<std::shared_ptr<Checked>> pending_;  // in file order; run ones are dropped
    uint64_t frame_ = 0;
    double seconds_ = 0;
    std::string failure_;
};

}  // namespace tg
