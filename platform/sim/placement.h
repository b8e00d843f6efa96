// Where a function of the game lives on the console means nothing on the host.
#pragma once

#define IN_IWRAM
#define ARM_CODE
