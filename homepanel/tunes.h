// The panel's two tunes: bedtime and wake-up. Each string is one call to playTune;
// a string goes on from the tempo, octave and articulation the one before it left,
// and may end in the middle of a phrase.
#pragma once

#include <array>
#include <string_view>

namespace homeport::tunes {

inline constexpr std::array<std::string_view, 6> kSnooze{
    "T120 MN O3 C4 C8. C16 G2 E4 G8. MS E16 MN C4. O2 MS G8 MN O3 C4 E4",
    "C4. O2 MS G8 MN O3 C8. E16 G8. E16 C4 O2 G8. MS G16 MN O3 C8. O2 G16 O3",
    "MS C16 O2 G16 O3 C16 E16 MN G2",
    "MS G4 MN G8. G16 E4. MS E8 G8 E8 G8 E8 MN C4 P4 C4 O2 G4 O3 C2",
    "C4 O2 G4 O3 C2 C4 O2 G4 O3 C8. MS O2 G16 O3 C16 O2 G16 O3 C16 E16 G8.",
    "E16 G16 E16 G16 E16 ML C4 MN P4",
};

// The wake-up call plays its first four phrases twice.
inline constexpr std::string_view kWakeupOpening = "T140 MN O2 G8 O3 MS C8 MN E16 C16 O2 G8 O3 MS E8 C8 ";
inline constexpr std::string_view kWakeupAnswer = "MN E16 C16 O2 G8 O3 E8";
inline constexpr std::string_view kWakeupRun = "C8 E16 C16 O2 G8 O3 MS C8 MN E4 C8 O2 MS G8 MN";
inline constexpr std::string_view kWakeupTurn = "O3 C8 E16 C16 O2 G8 O3 E8 C8 E16 C16 O2 G8 O3 E8";

inline constexpr std::array<std::string_view, 13> kWakeup{
    kWakeupOpening,
    kWakeupAnswer,
    kWakeupRun,
    kWakeupTurn,
    "C8 E16 C16 O2 G8 G8 O3 C4.",
    "E8 MS E8 E8 E8 E8 MN G4 E8 MS C8 E8 C8 E8 C8 MN E4 C8 ",
    "MS E8 E8 E8 E8 E8 MN G4",
    "E8 MS C8 E8 C8 O2 G8 G8 MN O3 C4.",
    kWakeupOpening,
    kWakeupAnswer,
    kWakeupRun,
    kWakeupTurn,
    "C8 E16 C16 O2 G8 G8 O3 C4.                       ",
};

}  // namespace homeport::tunes
