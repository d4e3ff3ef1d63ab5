#pragma once

#include "browser/PageDriver.h"

// The complaint form's elements, each with the one lookup that finds it. Every action
// on an element and every check of the page goes through these, so a check never
// finds less (or more) than the action it stands for.
namespace ComplaintPage {
// First step.
inline const PageKey ItemLinkField{"toMemberItemUrl", PageDriver::ById};
inline const PageKey ComplaintUploadButton{"J_UploaderBtn_Complain", PageDriver::ByNameOrId};
// Read for its markup: holds "value=http" once the complaint image is up.
inline const PageKey ComplaintUrlField{"J_Urls_Complain", PageDriver::ByNameOrId};
// Second step.
inline const PageKey MyLinkField{"memberItemUrl", PageDriver::ById};
inline const PageKey NoteField{"note", PageDriver::ById};
inline const PageKey SetImagesButton{"J_UploaderBtn_Highlights", PageDriver::ByNameOrId};
inline const PageKey OtherProofsButton{"J_UploaderBtn_Other", PageDriver::ByNameOrId};
inline const PageKey SetImagesQueue{"J_UploaderQueue_Highlights", PageDriver::ByNameOrId};
inline const PageKey OtherProofsQueue{"J_UploaderQueue_Other", PageDriver::ByNameOrId};
} // namespace ComplaintPage
