// SPDX-License-Identifier: MIT
// The least a program that follows the front window pays (EwmhFollow.c). switching.py runs it
// beside the application as the reference for the same switches at the same time. Prints
// "ready", then one line per switch it followed.
#include "EwmhFollow.h"

#include <stdio.h>

static void ready(void* data)
{
    (void)data;
    printf("ready\n");
    fflush(stdout);
}

static void followed(unsigned window, int length, void* data)
{
    (void)data;
    printf("%u %d\n", window, length);
    fflush(stdout);
}

int main(void)
{
    return ewmhFollow(ready, followed, NULL);
}
