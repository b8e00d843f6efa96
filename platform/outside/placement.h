// Where a function of the game lives on the console: nothing to a program outside it.
#pragma once
