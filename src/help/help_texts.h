#pragma once

namespace altavan {

// Texts of the About and Instructions windows, UTF-8; "\r" is the line break of a label.

// About window.
extern const char* const AboutCaption;
extern const char* const AboutDepartment;
extern const char* const AboutProjectKind;
extern const char* const AboutProjectName;
extern const char* const AboutCreatedInitial;
extern const char* const AboutCreated;
extern const char* const AboutVersion;
extern const char* const AboutDeveloperInitial;
extern const char* const AboutDeveloper;
extern const char* const AboutSupervisorInitial;
extern const char* const AboutSupervisor;
extern const char* const AboutSummaryInitial;
extern const char* const AboutSummary;

// Instructions window.
extern const char* const InstructionsCaption;
extern const char* const InstructionsHeading;
extern const char* const InstructionsText;
extern const char* const InstructionsWish;

// Both windows: the close button and its hint.
extern const char* const OkCaption;
extern const char* const OkHint;

// Refusals of the two menu entries while a run is in progress.
extern const char* const InstructionsRefusal;
extern const char* const AboutRefusal;

} // namespace altavan
