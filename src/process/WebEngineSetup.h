#pragma once

// Prepares the web engine before the application object exists: its own pages
// (errors, context menu) in the interface language, and a quiet terminal (no
// start-up report of the engine's parameters, no notice that the sandbox was
// switched off on request). Warnings and errors still reach the terminal, and
// QT_LOGGING_RULES can bring the report back.
void PrepareWebEngine();
