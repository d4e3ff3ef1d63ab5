#pragma once

// The start button's handler: one complaint per link of the list.
void RunComplaints();
