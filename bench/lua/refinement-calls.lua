local function scaled(x, double)
    if double then return x + x else return x end
end

local i = 0
local n = 0
while i < 3000000 do
    n = n + scaled(1)
    n = n + scaled(1, true)
    i = i + 1
end
print(n)
