#include "run/PopupDismisser.h"

#include "browser/BrowserPage.h"

void StartDismissingPopups()
{
    BrowserPage::SetPopupsSuppressed(true);
}

void StopDismissingPopups()
{
    BrowserPage::SetPopupsSuppressed(false);
}

bool DismissingPopups()
{
    return BrowserPage::PopupsSuppressed();
}
