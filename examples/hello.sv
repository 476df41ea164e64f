% The first SCRIVELLE program of the main job. Today sv reads it only as far
% as opening it and its transcript; the statements come with the statement
% loop.
