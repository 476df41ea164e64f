ab€c
last line without a line feed