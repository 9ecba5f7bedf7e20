/*
 * A front end that forwards every query and setting to one shared ControllerCore. Device() hands
 * that same core to the bus. Each fault helper builds a Fault from an effect, a transfer kind, a
 * count, a byte value, a byte index and replacement bytes, leaving the slots it does not use at
 * zero or empty. Because the bus can share ownership of the core, the destructor calls Shutdown on
 * it rather than relying on the core's own destruction.
 */
#include "emulator/virtual_controller.h"

#include <algorithm>

#include "emulator/controller_core.h"

namespace emulator {

using Effect = ControllerCore::Effect;
using Fault = ControllerCore::Fault;

// Shared ownership lets Device() give the bus the same object the tests steer through this class.
VirtualController::VirtualController(Config config)
    : core_(std::make_shared<ControllerCore>(std::move(config))) {}

// The core may outlive this object through the bus's pointer, so Shutdown is called explicitly
// here.
VirtualController::~VirtualController() {
    core_->Shutdown();
}

std::shared_ptr<platform::SimDevice> VirtualController::Device() const {
    return core_;
}

Mode VirtualController::CurrentMode() const {
    return core_->CurrentMode();
}
uint16_t VirtualController::ReportedChipId() const {
    return core_->ReportedChipId();
}
bool VirtualController::Present() const {
    return core_->Present();
}
uint64_t VirtualController::Epoch() const {
    return core_->Epoch();
}
int VirtualController::ReEnumerations() const {
    return core_->ReEnumerations();
}
std::vector<std::u16string> VirtualController::Paths() const {
    return core_->Paths();
}

// Pairs layout entry i with path i, so it depends on Paths() following layout order. The first
// entry with the role wins.
std::u16string VirtualController::PathOf(InterfaceRole role) const {
    const auto& layout = core_->GetConfig().layout;
    // Takes one copy of the paths, so the index lookup below reads a single consistent list.
    const auto paths = core_->Paths();
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (layout[i].role == role)
            return paths[i];
    }
    return {};
}

FlashState VirtualController::Flash() const {
    return core_->Flash();
}
std::vector<uint8_t> VirtualController::Eeprom() const {
    return core_->Eeprom();
}
void VirtualController::SetEepromByte(uint16_t address, uint8_t value) {
    core_->SetEepromByte(address, value);
}
void VirtualController::SetEepromPolls(int silent, int readBusy, int writeBusy) {
    core_->SetEepromPolls(silent, readBusy, writeBusy);
}
void VirtualController::SetUnsteadyEepromByte(uint16_t address, std::vector<uint8_t> readings) {
    core_->SetUnsteadyEepromByte(address, std::move(readings));
}
uint8_t VirtualController::SensorRegister(uint8_t address) const {
    return core_->SensorRegister(address);
}
std::vector<uint8_t> VirtualController::Macro(uint8_t slot) const {
    return core_->Macro(slot);
}
void VirtualController::SetMacro(uint8_t slot, const std::vector<uint8_t>& image) {
    core_->SetMacro(slot, image);
}
std::optional<std::vector<uint8_t>> VirtualController::LastLargeReport(uint8_t reportId) const {
    return core_->LastLargeReport(reportId);
}
ConsoleState VirtualController::Console() const {
    return core_->Console();
}
void VirtualController::SetFirmwareVersion(uint8_t version) {
    core_->SetFirmwareVersion(version);
}
void VirtualController::QueueInputReport(std::size_t index, std::vector<uint8_t> report) {
    core_->QueueInputReport(index, std::move(report));
}

std::size_t VirtualController::QueuedInputReports(std::size_t index) const {
    return core_->QueuedInputReports(index);
}
TransferLog& VirtualController::Log() const {
    return core_->Log();
}
int VirtualController::HungTransfers() const {
    return core_->HungTransfers();
}

void VirtualController::FailNext(TransferKind kind, int count) {
    // Fail, Hang, Silent and Garbage use only the effect, kind and count slots.
    core_->AddFault({Effect::Fail, kind, count, 0, 0, {}});
}
void VirtualController::HangNext(TransferKind kind, int count) {
    core_->AddFault({Effect::Hang, kind, count, 0, 0, {}});
}
void VirtualController::Release() {
    core_->Release();
}
// The poll count goes in the count slot, so each busy answer uses up one unit.
void VirtualController::BusyFor(int polls, TransferKind kind) {
    core_->AddFault({Effect::Busy, kind, polls, 0, 0, {}});
}
void VirtualController::AnswerNothing(int count, TransferKind kind) {
    core_->AddFault({Effect::Silent, kind, count, 0, 0, {}});
}
void VirtualController::AnswerGarbage(int count, TransferKind kind) {
    core_->AddFault({Effect::Garbage, kind, count, 0, 0, {}});
}
void VirtualController::AnswerStatus(uint8_t status, int count, TransferKind kind) {
    // The status goes in the byte-value slot, the same slot XorByte uses for its mask.
    core_->AddFault({Effect::Status, kind, count, status, 0, {}});
}
void VirtualController::AnswerWith(std::vector<uint8_t> bytes, int count, TransferKind kind) {
    core_->AddFault({Effect::Replace, kind, count, 0, 0, std::move(bytes)});
}
void VirtualController::CorruptAnswerByte(std::size_t index, uint8_t mask, int count,
                                          TransferKind kind) {
    // The mask goes in the value slot and the answer byte position in the index slot.
    core_->AddFault({Effect::XorByte, kind, count, mask, index, {}});
}
void VirtualController::RefuseBootRequest(bool refuse) {
    core_->SetRefuseBootRequest(refuse);
}
void VirtualController::IgnoreBootRequest(bool ignore) {
    core_->SetIgnoreBootRequest(ignore);
}

void VirtualController::RefuseOpen(InterfaceRole role, bool refuse) {
    core_->SetRefuseOpen(role, refuse);
}
void VirtualController::Unplug() {
    core_->Unplug();
}
void VirtualController::Replug() {
    core_->Replug();
}
void VirtualController::UnplugAfter(TransferKind kind, int count) {
    // A count of zero or less, including kForever (-1), unplugs at once instead of adding a fault.
    if (count <= 0) {
        core_->Unplug();
        return;
    }
    core_->AddFault({Effect::UnplugAfter, kind, count, 0, 0, {}});
}
void VirtualController::ClearFaults() {
    core_->ClearFaults();
}

}  // namespace emulator
