// entry.h -- the cabinet's program, the same on every system. A system's
// main (or its own entry point) calls RunCabinet in one line, and everything
// a player's start means happens here, in this order:
//
//   1. ReadyProcess (system.h): the process made fit to run (standard
//      descriptors, a console to answer on);
//   2. the command line read (core.h, ReadOptions): --help and --version
//      answered, a bad option refused with status 2;
//   3. the demo it names started (--record FILE, --play FILE), or, without
//      one, the demo the system was handed otherwise (HandedDemo: the
//      browser's link); a demo file that is not a demo is refused with
//      status 2, a handed one is named in one line and the game starts as
//      usual;
//   4. ReadyData (system.h): the system may move to the folder of the
//      game's Data/;
//   5. the games: the game's WinMain, again after each New game, with the
//      game's program-wide state put back as the program started
//      (fresh_cabinet.h) and the New game rule told when the game is over;
//   6. the exit status: 0 once the player quit (Escape, the window closed),
//      255 when the window could not open (the game's -1).
//
// Every game is recorded in memory by the core as it goes (demo.h); the
// seed reaches it through the core's GetTickCount.
//
// A program with no command line of its own (the browser's, whose page is
// its options) is built with PW_COMMAND_LINE 0: steps 2 and 3's files and
// the hall of fame's commands (halloffame.h) are then left out, and the
// page's code keeps within its budget.
//
// Never included by the game.
#ifndef PINCHWELL_ENTRY_H
#define PINCHWELL_ENTRY_H

#ifndef PW_COMMAND_LINE
#define PW_COMMAND_LINE 1
#endif

namespace pw::entry {

// The program, from its command line (UTF-8, argv[0] the program's name;
// argc 0 is a start without one). Returns the exit status.
int RunCabinet(int argc, char** argv);

}  // namespace pw::entry

#endif
