#pragma once

class QDialog;
class QWidget;

constexpr int MainDialogTemplateId = 1000;

// Dialog-unit to pixel conversion of the template font's base units at 96 dpi.
int DialogUnitsX(int units);
int DialogUnitsY(int units);

// Builds the window of a dialog template with its controls (each carrying its
// control id); null for an unknown template.
QDialog* BuildDialogFromTemplate(int templateId, QWidget* owner);
