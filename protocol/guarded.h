// The boundary that no exception crosses: the HID bus, the worker threads and the message boxes
// may fail to allocate (std::bad_alloc) or to start a thread (std::system_error). Inside the
// protocol object such a failure is a failed transfer, reported by the operation's result like any
// other failure, never an exception out of a public operation or out of a worker's thread.
#pragma once

#include <type_traits>
#include <utility>

namespace protocol::detail {

// The call's result, or `failed` when the call throws.
template <typename Call, typename Result = std::invoke_result_t<Call>>
Result Guarded(Call&& call, Result failed = Result{}) noexcept {
    try {
        return std::forward<Call>(call)();
    } catch (...) {
        return failed;
    }
}

}  // namespace protocol::detail
