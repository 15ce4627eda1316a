// Chooses the Android API level that the host stand-ins behave as.
#pragma once

void setHostApiLevel(int level);
