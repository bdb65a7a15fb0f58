// The device checks and the display state of the application, written as guest code: which
// kind of device the game runs on, which system version, the `machine` category of UIDevice,
// and the state the application controller writes for the others to read (the game's GL
// view, the interface-rotation flag; the screen record and the orientation index are the
// engine's ScreenMetrics). Everything is asked by message sends and the guest's imports.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/ostrel/flash/screen_metrics.h"
#include "runtime/guestkit/image_builder.h"
#include "runtime/guestkit/send.h"

namespace guest::device {

// Adds the UIDevice `machine` category, the strings the checks send and the display state's
// globals to the image; `image` answers the built image once it exists. The engine's views add
// them (guest::engine::AddEngineViews), so an image has them once.
void AddDevice(guestkit::ImageBuilder& builder, const guestkit::BuiltImage& (*image)());

// The current device's model contains "iPad" (no model: false). Computed once per runtime.
bool isIPad(guestkit::CpuState* cpu);
// The current device's machine name is "iPad1,1" exactly. Computed once per runtime.
bool isIPad1stGen(guestkit::CpuState* cpu);
// The system version compared numerically with `version` (numbers inside the texts by value)
// is not lower. Asked again on every call; a device without a version text answers true.
bool isOSVersionAtLeast(guestkit::CpuState* cpu, std::string_view version);
// isOSVersionAtLeast("4.0"), computed once per runtime.
bool isOS4OrLater(guestkit::CpuState* cpu);
// The class "UIPasteboard" can be looked up by name.
bool hasPasteboard(guestkit::CpuState* cpu);

// The display state: the game's GL view (0 before launch) and whether the interface rotates
// with the device (set at launch to isOSVersionAtLeast("4.2")).
void SetCurrentGLView(guestkit::CpuState* cpu, uint32_t view);
uint32_t CurrentGLView(guestkit::CpuState* cpu);
void SetInterfaceRotates(guestkit::CpuState* cpu, bool rotates);
bool InterfaceRotates(guestkit::CpuState* cpu);

// The screen record for a view `width` x `height` points at `scale` pixels per point. The
// emulated screen reports its bounds in the landscape orientation the game runs in (the
// orientation index stays 0, since no orientation notice arrives), so the scaled height, which
// getWidth answers at index 0, is the long side: width x scale.
ostrel::ScreenMetrics::ScreenInfo ScreenInfoFor(float width, float height, float scale);

}  // namespace guest::device
