#pragma once

#include <future>
#include <system_error>
#include <utility>

namespace wdn {

// Starts `work` as std::async does with `launch`. Where the process cannot have another thread
// (at its limit of threads or of memory for their stacks), the work is deferred to the call
// that takes its result: the run is slower then, not different, and does not abort.
template <typename Work, typename... Arguments>
auto startBeside(std::launch launch, Work work, Arguments... arguments) {
    if (launch == std::launch::async) {
        try {
            return std::async(std::launch::async, work, arguments...);
        } catch (const std::system_error&) {
            // no thread to be had: deferred below
        }
    }
    return std::async(std::launch::deferred, work, std::move(arguments)...);
}

}  // namespace wdn
