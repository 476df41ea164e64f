% A first SCRIVELLE program: equations, macros and loops. Run it with
%   sv -i hello
% and each result is shown on the terminal as it is found.
bracketpair ( );

% Equations are solved as they come: two unknowns, two equations.
a + b = 10;
a - b = 4;
inspect a, b;

% Points: z3 lies half way between z1 and z2, and z4 is where the
% line through z1 and z2 reaches the height 20.
coord z[];
z1 = (0, 0); z2 = (90, 30);
z3 = 1/2[z1, z2];
z4 = t[z1, z2]; ycomp z4 = 20;
inspect z3, z4, t;

% A macro with a value parameter, and a loop that calls it.
macro square(value x) = x * x endmacro;
sum := 0;
loop k = 1 by 1 through 10:
  sum := sum + square(k);
endloop
inspect sum;

% A conditional picks a message.
when sum > 300: say "The sum of the first ten squares is more than 300."
otherwise: say "The sum of the first ten squares is at most 300."
endwhen;
finish
