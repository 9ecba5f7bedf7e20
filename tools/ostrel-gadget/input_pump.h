// Input reports from the controller to the host: one thread per USB interface takes the reports
// the controller has queued for that interface's collections and writes them to the interface's
// interrupt IN endpoint file (FunctionFS names them ep1, ep2, ... in descriptor order). A write
// waits until the host reads; the threads end when the pump is destroyed.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "emulator/virtual_controller.h"
#include "tools/ostrel-gadget/gadget_layout.h"

namespace gadget {

class InputPump {
  public:
    InputPump(const std::filesystem::path& ffsDir, const GadgetLayout& layout,
              emulator::VirtualController& controller);
    ~InputPump();
    InputPump(const InputPump&) = delete;
    InputPump& operator=(const InputPump&) = delete;

  private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
        int fd = -1;
    };
    void Run(Worker& worker, const UsbInterface& usb);

    const GadgetLayout& layout_;
    emulator::VirtualController& controller_;
    std::atomic<bool> stop_{false};
    std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace gadget
