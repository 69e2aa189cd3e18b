// How the process hands memory back: a message body of tens of megabytes passes through
// several big temporary buffers while it is decoded and shown.
#pragma once

// Makes every allocation of 256 KiB or more a mapping of its own, given back to the system
// as soon as it is freed. (By default glibc raises that limit to the size of the largest
// block freed so far, up to 32 MiB, after which the big temporary buffers of one message
// stay in the heap as garbage and add to the peak memory of the next ones.) Safe to call
// more than once; does nothing on a C library without the setting.
void GiveBigBlocksBackPromptly();
