#pragma once

// Where the maker of the editor can be reached; shown and opened by the About window.
inline constexpr const char* MakerSite = "http://www.example.com/";
inline constexpr const char* MakerMail = "maker@example.com";
