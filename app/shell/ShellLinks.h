// The maker's addresses the program opens. Fixed at build time and https only, so nothing
// outside the program decides what the shell launches.
#pragma once

inline constexpr char kWelcomeSiteUrl[] = "https://www.corvantis.com/";
inline constexpr char kHelpFaqUrl[] = "https://www.corvantis.com/kinovar/faq.html";

// Whether an address may be handed to the shell: http or https, nothing else.
bool IsWebAddress(const char* url);
